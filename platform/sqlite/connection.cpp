#include "platform/sqlite/connection.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "platform/sqlite/functions.h"
#include "src/base/error.h"

namespace arv::sqlite {

void StatementDeleter::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

Connection::Connection(std::string path, const base::Locale& locale,
                       std::chrono::milliseconds busy_timeout)
    : path_(std::move(path)), locale_(locale), busy_timeout_(busy_timeout) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path_, ec)) {
    throw base::Error("Database file " + path_ + " does not exist");
  }
  // No SQLITE_OPEN_CREATE: a mistyped path must never leave an empty
  // database behind. No URI either, so the path is taken literally. The
  // server has one thread, so the connection needs no mutex of its own.
  const int rc =
      sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw base::Error("Cannot open database " + path_ + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  SetBusyTimeout(busy_timeout_);
  try {
    RegisterFunctions(db_, &locale_);
  } catch (...) {
    sqlite3_close_v2(db_);
    throw;
  }
  // SQLite reads nothing on open; the schema tells a database from any
  // other file.
  const Statement check = Prepare("SELECT count(*) FROM sqlite_schema", "", true);
  if (!check || sqlite3_step(check.get()) != SQLITE_ROW) {
    const int code = sqlite3_errcode(db_);
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    if ((code & 0xff) == SQLITE_NOTADB) {
      throw base::Error("File " + path_ + " is not a SQLite database");
    }
    throw base::Error("Cannot read database " + path_ + ": " + message);
  }
}

Connection::~Connection() {
  // An open transaction is rolled back by SQLite when the connection closes.
  sqlite3_close_v2(db_);
}

void Connection::SetBusyTimeout(std::chrono::milliseconds timeout) {
  busy_timeout_ = timeout;
  sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
}

Statement Connection::Prepare(const std::string& sql, std::string_view query, bool quiet) const {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
  Statement statement(raw);
  if (rc != SQLITE_OK) {
    if (quiet) return nullptr;
    Fail(rc, query);
  }
  if (!statement)
    throw base::Error("Query \"" + std::string(query) + "\" on " + path_ + " is empty");
  return statement;
}

bool Connection::Step(sqlite3_stmt* statement, std::string_view query) const {
  const int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Fail(rc, query);
}

void Connection::Execute(const std::string& sql, std::string_view query) const {
  const Statement statement = Prepare(sql, query);
  while (Step(statement.get(), query)) {
  }
}

void Connection::Begin() {
  if (in_transaction_) {
    throw base::Error("A transaction is already open on " + path_ +
                      "; commit or roll it back first");
  }
  // IMMEDIATE takes the write lock now (waiting while the file is busy), so
  // a save never fails halfway because another program started writing.
  Execute("BEGIN IMMEDIATE", "begin transaction");
  in_transaction_ = true;
}

void Connection::Commit() {
  if (!in_transaction_) throw base::Error("No transaction is open on " + path_ + " to commit");
  // When the commit fails (a reader still busy), the transaction stays open
  // so the caller can roll it back.
  Execute("COMMIT", "commit transaction");
  in_transaction_ = false;
}

void Connection::Rollback() {
  if (!in_transaction_) throw base::Error("No transaction is open on " + path_ + " to roll back");
  in_transaction_ = false;
  if (sqlite3_get_autocommit(db_) == 0) Execute("ROLLBACK", "roll back transaction");
}

void Connection::Fail(int code, std::string_view query) const {
  const int primary = code & 0xff;
  const std::string what =
      query.empty() ? std::string() : " running \"" + std::string(query) + "\"";
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    throw base::Error("Database " + path_ + " is in use by another program" + what + "; waited " +
                      std::to_string(busy_timeout_.count()) + " ms. Try again when it is free.");
  }
  throw base::Error("Database " + path_ + " refused" + what + ": " + sqlite3_errmsg(db_));
}

}  // namespace arv::sqlite
