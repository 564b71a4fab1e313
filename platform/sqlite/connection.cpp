#include "platform/sqlite/connection.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "platform/dialect/dialect.h"
#include "platform/snapshot/snapshot.h"
#include "platform/sqlite/functions.h"
#include "src/base/error.h"

namespace arv::sqlite {

void StatementDeleter::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

void DatabaseCloser::operator()(sqlite3* db) const {
  // An open transaction is rolled back by SQLite when the connection closes.
  sqlite3_close_v2(db);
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
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Even a failed open leaves a handle to close.
  db_.reset(db);
  if (rc != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(rc);
    throw base::Error("Cannot open database " + path_ + ": " + message);
  }
  sqlite3_extended_result_codes(db_.get(), 1);
  SetBusyTimeout(busy_timeout_);
  RegisterFunctions(db_.get(), &locale_);
  // SQLite reads nothing on open; the first page tells a database from any
  // other file, and a file of no pages (which SQLite takes for a new, empty
  // database) holds none of the tables a query will look for.
  const Statement check = Prepare("SELECT page_count FROM pragma_page_count", "", true);
  const int step = check ? sqlite3_step(check.get()) : sqlite3_errcode(db_.get());
  if (step != SQLITE_ROW) {
    const int primary = step & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) Fail(step, "open the database");
    if (primary == SQLITE_NOTADB) throw base::Error("File " + path_ + " is not a SQLite database");
    throw base::Error("Cannot read database " + path_ + ": " + sqlite3_errmsg(db_.get()));
  }
  if (sqlite3_column_int64(check.get(), 0) == 0) {
    throw base::Error("Database file " + path_ + " is empty (0 bytes): it holds no tables");
  }
}

void Connection::SetBusyTimeout(std::chrono::milliseconds timeout) {
  busy_timeout_ = timeout;
  sqlite3_busy_timeout(db_.get(), static_cast<int>(timeout.count()));
}

Statement Connection::Prepare(const std::string& sql, std::string_view query, bool quiet) const {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc =
      sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
  Statement statement(raw);
  if (rc != SQLITE_OK) {
    if (quiet) return nullptr;
    Fail(rc, query);
  }
  if (!statement)
    throw base::Error("Query " + dialect::QuotedQuery(query) + " on " + path_ + " is empty");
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
  if (sqlite3_get_autocommit(db_.get()) == 0) Execute("ROLLBACK", "roll back transaction");
}

void Connection::Fail(int code, std::string_view query) const {
  const int primary = code & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    throw snapshot::BusyError(path_, query, busy_timeout_);
  }
  const std::string what =
      query.empty() ? std::string() : " running " + dialect::QuotedQuery(query);
  throw base::Error("Database " + path_ + " refused" + what + ": " + sqlite3_errmsg(db_.get()));
}

}  // namespace arv::sqlite
