// One ODBC connection as the record sources use it: the driver's dialect
// asked once, the transactions of the all-or-nothing save (autocommit off,
// SQLEndTran), statements with bound parameters, and every failure an error
// with the driver's diagnostics that names the database and the query.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialect/dialect.h"
#include "platform/dialect/values.h"
#include "src/base/error.h"
#include "src/base/locale.h"

namespace arv::odbc {

// The ODBC environment the connections of one set of record sources share.
class Environment {
 public:
  Environment();
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  void* Handle() const { return handle_; }

 private:
  void* handle_ = nullptr;
};

// A connection that could not be made, and whether the driver manager
// found no driver to make it with.
class ConnectError : public base::Error {
 public:
  ConnectError(const std::string& message, bool no_driver)
      : base::Error(message), no_driver_(no_driver) {}
  bool NoDriver() const { return no_driver_; }

 private:
  bool no_driver_;
};

class Connection;

// A value bound to a statement: held here until the statement has run.
struct Parameter {
  short c_type = 0;
  short sql_type = 0;
  std::u16string text;
  double real = 0;
  std::int32_t integer = 0;
  std::intptr_t length = 0;  // bytes of text, or SQL_NULL_DATA (an SQLLEN)
};

class Statement {
 public:
  explicit Statement(const Connection& connection);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  void* Handle() const { return handle_; }

  // Runs `sql` with `parameters` bound in order; `query` is what the caller
  // sent, for the error message.
  void Execute(const std::string& sql, std::string_view query,
               std::vector<Parameter> parameters = {});
  // True for a row, false past the last.
  bool Fetch(std::string_view query);
  long Columns(std::string_view query);
  long RowCount(std::string_view query);
  [[noreturn]] void Fail(std::string_view query) const;

 private:
  const Connection& connection_;
  void* handle_ = nullptr;
  std::vector<Parameter> parameters_;
};

class Connection {
 public:
  // Connects with `text` as it stands, asking nothing. `shown` names the
  // database in messages; `busy_timeout` is how long the driver was told to
  // wait for a busy file. Raises a ConnectError with the diagnostics.
  Connection(std::shared_ptr<Environment> environment, const std::string& text, std::string shown,
             const base::Locale& locale, std::chrono::milliseconds busy_timeout);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void* Handle() const { return handle_; }
  const std::string& Shown() const { return shown_; }
  const base::Locale& Locale() const { return locale_; }
  // Whom the SQL is written for, by the driver's SQL_DBMS_NAME.
  dialect::Target Dialect() const { return dialect_; }
  bool IsSqlite() const { return dialect_ == dialect::Target::kStockSqlite; }
  // A table or column name as this driver reads it.
  std::string Name(const std::string& name) const;
  // A stored value bound for a column of `type` (host::FieldType).
  Parameter Bind(const dialect::ValueView& value, int type) const;

  void Begin();
  void Commit();
  void Rollback();
  bool InTransaction() const { return in_transaction_; }

  // The error of the last call on `handle` (of ODBC handle type `type`).
  [[noreturn]] void Fail(short type, void* handle, std::string_view query) const;

 private:
  void EndTransaction(bool commit, std::string_view what);

  std::shared_ptr<Environment> environment_;
  void* handle_ = nullptr;
  std::string shown_;
  base::Locale locale_;
  std::chrono::milliseconds busy_timeout_;
  dialect::Target dialect_ = dialect::Target::kUnchanged;
  bool in_transaction_ = false;
};

}  // namespace arv::odbc
