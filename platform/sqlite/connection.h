// One open SQLite database as the record sources use it: opened only when the
// file exists and is a database, the dialect's functions registered, a busy
// file waited for, write transactions begun IMMEDIATE so two writers never
// deadlock, and every failure an error that names the file and the query.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "src/base/locale.h"

struct sqlite3;
struct sqlite3_stmt;

namespace arv::sqlite {

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const;
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct DatabaseCloser {
  void operator()(sqlite3* db) const;
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

class Connection {
 public:
  // Opens an existing database file for reading and writing; never creates
  // one. Raises an error naming the path when the file is missing, empty or
  // no SQLite database.
  Connection(std::string path, const base::Locale& locale, std::chrono::milliseconds busy_timeout);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* Handle() const { return db_.get(); }
  const std::string& Path() const { return path_; }
  const base::Locale& Locale() const { return locale_; }
  void SetBusyTimeout(std::chrono::milliseconds timeout);

  // Prepares one statement; `query` is the text the caller sent, for the
  // error message. Returns null (without raising) when `quiet` is set.
  Statement Prepare(const std::string& sql, std::string_view query, bool quiet = false) const;
  // Steps once: true for a row, false when done; raises on failure.
  bool Step(sqlite3_stmt* statement, std::string_view query) const;
  void Execute(const std::string& sql, std::string_view query) const;

  void Begin();
  void Commit();
  void Rollback();
  bool InTransaction() const { return in_transaction_; }

  // The error of the last call that returned `code`, naming the file and
  // the query.
  [[noreturn]] void Fail(int code, std::string_view query) const;

 private:
  std::string path_;
  base::Locale locale_;
  Database db_;
  std::chrono::milliseconds busy_timeout_;
  bool in_transaction_ = false;
};

}  // namespace arv::sqlite
