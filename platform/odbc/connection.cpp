/*
 * Opens an ODBC environment and a connection on it, picks the SQL dialect from the database name
 * the driver reports, binds values as typed parameters, and runs statements. Every failed call
 * ends in Connection::Fail, which reads the driver's diagnostics and throws. Connections share the
 * Environment through a shared_ptr, so it is freed only after its last connection. A Statement
 * holds a reference to its Connection, so the connection must outlive it. Begin turns autocommit
 * off, Commit and Rollback end the transaction with SQLEndTran and turn autocommit back on, and
 * the destructor rolls back a transaction still open.
 */
#include "platform/odbc/connection.h"

#include <algorithm>
#include <limits>

#include "platform/odbc/api.h"
#include "platform/odbc/wide.h"
#include "platform/snapshot/snapshot.h"
#include "src/base/datetime.h"
#include "src/base/variant.h"
#include "src/host/records.h"
#include "src/schema/sql_text.h"

namespace arv::odbc {

namespace {

bool Succeeded(SQLRETURN rc) {
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The host field types that are bound as ODBC dates or timestamps when the driver is not SQLite.
bool IsDate(int type) {
  return type == host::kFieldDbTimeStamp || type == host::kFieldDbDate || type == host::kFieldDate;
}

}  // namespace

Environment::Environment() {
  SQLHENV env = SQL_NULL_HENV;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
    throw base::Error("Cannot start ODBC: no environment handle");
  }
  handle_ = env;
  // The ODBC 3 behaviour has to be set on the environment before any connection handle is
  // allocated from it.
  const SQLRETURN rc =
      SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!Succeeded(rc)) {
    const Diagnostics diagnostics = ReadDiagnostics(SQL_HANDLE_ENV, env);
    // A constructor that throws never runs its destructor, so the handle is freed here, once.
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    throw base::Error("Cannot start ODBC 3: " + diagnostics.text);
  }
}

Environment::~Environment() {
  SQLFreeHandle(SQL_HANDLE_ENV, handle_);
}

Connection::Connection(std::shared_ptr<Environment> environment, const std::string& text,
                       std::string shown, const base::Locale& locale,
                       std::chrono::milliseconds busy_timeout)
    : environment_(std::move(environment)),
      shown_(std::move(shown)),
      locale_(locale),
      busy_timeout_(busy_timeout) {
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, environment_->Handle(), &dbc))) {
    throw base::Error("Cannot connect to " + shown_ + ": no connection handle");
  }
  handle_ = dbc;
  std::u16string wide = Utf16(text);
  std::u16string completed(1024, u'\0');
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, Wide(wide), static_cast<SQLSMALLINT>(wide.size()),
                                   Wide(completed), static_cast<SQLSMALLINT>(completed.size()),
                                   &length, SQL_DRIVER_NOPROMPT);
  if (!Succeeded(rc)) {
    const Diagnostics diagnostics = ReadDiagnostics(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    handle_ = nullptr;
    // IM002: no such driver or data source; IM003: its library cannot be
    // loaded (unixODBC tries an unknown driver name as a library).
    bool no_driver = false;
    // A single matching record is enough. The 01000 test searches the joined text of all records,
    // so that message in any record counts.
    for (const std::string& state : diagnostics.states) {
      no_driver =
          no_driver || state == "IM002" || state == "IM003" ||
          (state == "01000" && diagnostics.text.find("Can't open lib") != std::string::npos);
    }
    throw ConnectError("Cannot connect to " + shown_ + ": " + diagnostics.text, no_driver);
  }
  std::u16string name(128, u'\0');
  SQLSMALLINT bytes = 0;
  // SQLGetInfoW takes and returns a length in bytes, where SQLDriverConnectW takes characters. For
  // example, a returned 12 bytes gives 6 characters, and the result is clamped to 127 so that a
  // cut-off name stays inside the buffer.
  rc = SQLGetInfoW(dbc, SQL_DBMS_NAME, Wide(name),
                   static_cast<SQLSMALLINT>(name.size() * sizeof(char16_t)), &bytes);
  if (!Succeeded(rc)) Fail(SQL_HANDLE_DBC, dbc, "ask the driver's database name");
  name.resize(
      std::min<std::size_t>(static_cast<std::size_t>(bytes) / sizeof(char16_t), name.size() - 1));
  // SQLite through its driver gets the dialect translated; the xBase driver
  // speaks it natively.
  dialect_ = base::LCase(Utf8(name)).starts_with("sqlite") ? dialect::Target::kStockSqlite
                                                           : dialect::Target::kUnchanged;
}

Connection::~Connection() {
  if (handle_ == nullptr) return;
  // ODBC refuses to disconnect while a transaction is open, so it is rolled back first. Return
  // codes are ignored here because a destructor must not throw.
  if (in_transaction_) SQLEndTran(SQL_HANDLE_DBC, handle_, SQL_ROLLBACK);
  SQLDisconnect(handle_);
  SQLFreeHandle(SQL_HANDLE_DBC, handle_);
}

std::string Connection::Name(const std::string& name) const {
  // `default` is a keyword of SQLite's; the xBase driver takes names bare.
  return IsSqlite() ? schema::QuoteName(name) : name;
}

Parameter Connection::Bind(const dialect::ValueView& value, int type) const {
  Parameter p;
  switch (value.storage) {
    case dialect::Storage::kNull:
      p.c_type = SQL_C_WCHAR;
      p.sql_type = SQL_WVARCHAR;
      // A null is bound as wide text with the SQL_NULL_DATA indicator, and its SQL type is only
      // nominal.
      p.length = SQL_NULL_DATA;
      break;
    case dialect::Storage::kInteger:
      // An integer outside 32 bits goes as a double, which is exact up to 2^53. For example,
      // 5000000000 is bound as SQL_DOUBLE 5e9.
      if (value.integer >= std::numeric_limits<std::int32_t>::min() &&
          value.integer <= std::numeric_limits<std::int32_t>::max()) {
        p.c_type = SQL_C_SLONG;
        p.sql_type = SQL_INTEGER;
        p.integer = static_cast<std::int32_t>(value.integer);
      } else {
        p.c_type = SQL_C_DOUBLE;
        p.sql_type = SQL_DOUBLE;
        p.real = static_cast<double>(value.integer);
      }
      break;
    case dialect::Storage::kReal:
      p.c_type = SQL_C_DOUBLE;
      p.sql_type = SQL_DOUBLE;
      p.real = value.real;
      break;
    case dialect::Storage::kText:
    case dialect::Storage::kBlob:
      p.c_type = SQL_C_WCHAR;
      p.text = Utf16(value.bytes);
      // The length is in bytes, not characters: "abc" gives 6.
      p.length = static_cast<std::intptr_t>(p.text.size() * sizeof(char16_t));
      // SQLite keeps a date-time as the text it is given; the xBase driver
      // converts the canonical text to its own date-time.
      if (IsDate(type) && !IsSqlite()) {
        // SQL_TYPE_TIMESTAMP is used only for kFieldDbTimeStamp; kFieldDbDate and kFieldDate both
        // become SQL_TYPE_DATE.
        p.sql_type = type == host::kFieldDbTimeStamp ? SQL_TYPE_TIMESTAMP : SQL_TYPE_DATE;
      } else {
        p.sql_type = type == host::kFieldLongVarChar ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
      }
  }
  return p;
}

void Connection::Begin() {
  if (in_transaction_) {
    throw base::Error("A transaction is already open on " + shown_ +
                      "; commit or roll it back first");
  }
  // Turning autocommit off starts the transaction, and the flag is set only once the driver has
  // accepted that.
  const SQLRETURN rc = SQLSetConnectAttrW(handle_, SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  if (!Succeeded(rc)) Fail(SQL_HANDLE_DBC, handle_, "begin transaction");
  in_transaction_ = true;
}

void Connection::Commit() {
  if (!in_transaction_) throw base::Error("No transaction is open on " + shown_ + " to commit");
  // When the commit fails, the transaction stays open so the caller can
  // roll it back.
  EndTransaction(true, "commit transaction");
}

void Connection::Rollback() {
  if (!in_transaction_) throw base::Error("No transaction is open on " + shown_ + " to roll back");
  // The flag is cleared before the rollback runs, so a rollback that fails is not tried again by
  // the destructor or by OwnTransaction.
  in_transaction_ = false;
  EndTransaction(false, "roll back transaction");
}

void Connection::EndTransaction(bool commit, std::string_view what) {
  if (!Succeeded(SQLEndTran(SQL_HANDLE_DBC, handle_, commit ? SQL_COMMIT : SQL_ROLLBACK))) {
    Fail(SQL_HANDLE_DBC, handle_, what);
  }
  // For a commit, the flag is cleared only after SQLEndTran has succeeded. If restoring autocommit
  // then fails, the transaction already counts as ended.
  in_transaction_ = false;
  const SQLRETURN rc = SQLSetConnectAttrW(handle_, SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  if (!Succeeded(rc)) Fail(SQL_HANDLE_DBC, handle_, what);
}

void Connection::Fail(short type, void* handle, std::string_view query) const {
  const Diagnostics diagnostics = ReadDiagnostics(type, handle);
  // SQLite's own codes for a file another program holds: SQLITE_BUSY and
  // SQLITE_LOCKED.
  for (const long native : diagnostics.natives) {
    // The native codes are read as SQLite's only when the driver is SQLite. Other drivers fall
    // through to the general error.
    if (IsSqlite() && (native == 5 || native == 6)) {
      throw snapshot::BusyError(shown_, query, busy_timeout_);
    }
  }
  const std::string what =
      query.empty() ? std::string() : " running " + dialect::QuotedQuery(query);
  throw base::Error("Database " + shown_ + " refused" + what + ": " + diagnostics.text);
}

Statement::Statement(const Connection& connection) : connection_(connection) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection_.Handle(), &statement))) {
    // A failed allocation leaves its diagnostics on the connection handle, so they are read from
    // there.
    connection_.Fail(SQL_HANDLE_DBC, connection_.Handle(), "");
  }
  handle_ = statement;
}

Statement::~Statement() {
  // Members are destroyed after this body runs, so the bound parameter buffers outlive the handle.
  SQLFreeHandle(SQL_HANDLE_STMT, handle_);
}

void Statement::Fail(std::string_view query) const {
  connection_.Fail(SQL_HANDLE_STMT, handle_, query);
}

void Statement::Execute(const std::string& sql, std::string_view query,
                        std::vector<Parameter> parameters) {
  // The driver reads the bound values when the statement runs: they stay
  // here until then.
  parameters_ = std::move(parameters);
  // ODBC numbers parameters from 1. The driver keeps the data and indicator pointers into
  // parameters_, so that vector must not change size until the statement has run.
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    Parameter& p = parameters_[i];
    SQLPOINTER data = nullptr;
    SQLLEN size = 0;
    if (p.c_type == SQL_C_WCHAR) {
      data = p.text.data();
      size = static_cast<SQLLEN>(p.text.size() * sizeof(char16_t));
    } else if (p.c_type == SQL_C_SLONG) {
      data = &p.integer;
    } else {
      data = &p.real;
    }
    static_assert(sizeof(SQLLEN) == sizeof(std::intptr_t));
    SQLULEN column = 0;
    // The column size is 19 characters for "YYYY-MM-DD hh:mm:ss" and 10 for "YYYY-MM-DD". For text
    // it is the length in characters, at least 1 so that an empty text still has a size. Numbers
    // pass 0.
    if (p.sql_type == SQL_TYPE_TIMESTAMP) {
      column = 19;
    } else if (p.sql_type == SQL_TYPE_DATE) {
      column = 10;
    } else if (p.c_type == SQL_C_WCHAR) {
      column = std::max<SQLULEN>(1, p.text.size());
    }
    const SQLRETURN rc =
        SQLBindParameter(handle_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.c_type,
                         p.sql_type, column, 0, data, size, reinterpret_cast<SQLLEN*>(&p.length));
    if (!Succeeded(rc)) Fail(query);
  }
  std::u16string wide = Utf16(sql);
  const SQLRETURN rc = SQLExecDirectW(handle_, Wide(wide), static_cast<SQLINTEGER>(wide.size()));
  // An update that finds no row has no data to report, and is no failure.
  if (!Succeeded(rc) && rc != SQL_NO_DATA) Fail(query);
}

bool Statement::Fetch(std::string_view query) {
  const SQLRETURN rc = SQLFetch(handle_);
  // SQL_NO_DATA marks the end of the result, not an error.
  if (rc == SQL_NO_DATA) return false;
  if (!Succeeded(rc)) Fail(query);
  return true;
}

long Statement::Columns(std::string_view query) {
  SQLSMALLINT count = 0;
  if (!Succeeded(SQLNumResultCols(handle_, &count))) Fail(query);
  return count;
}

long Statement::RowCount(std::string_view query) {
  SQLLEN count = 0;
  // The count of rows the last INSERT, UPDATE or DELETE touched. OdbcRecordSet::Change requires it
  // to be exactly 1.
  if (!Succeeded(SQLRowCount(handle_, &count))) Fail(query);
  return static_cast<long>(count);
}

}  // namespace arv::odbc
