// A second program's connection to an SQLite file where SQLite itself is not
// built (the Windows build, tested under Wine): plain SQL through the SQLite
// ODBC driver's own statements, none of the adapter's. The driver is named
// by its library, ARV_SQLITE_ODBC_DRIVER.
#pragma once

#include <windows.h>
// After windows.h, which they need.
#include <sql.h>
#include <sqlext.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/odbc/api.h"
#include "platform/odbc/wide.h"

namespace arv::sqlite::testing {

class RawDb {
 public:
  explicit RawDb(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    std::string text = std::string("Driver=") + ARV_SQLITE_ODBC_DRIVER +
                       ";Database=" + odbc::DriverSidePath(path) + ";";
    std::u16string wide = odbc::Utf16(text);
    SQLWCHAR out[1024];
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLDriverConnectW(dbc_, nullptr, odbc::Wide(wide), SQL_NTS, out, 1024,
                                         &length, SQL_DRIVER_NOPROMPT))) {
      throw std::runtime_error("open " + path + ": " + Diagnostic(SQL_HANDLE_DBC, dbc_));
    }
  }
  ~RawDb() {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  // Statements separated by ';' (none of the tests' texts holds one inside a
  // literal), each on its own, as the driver takes one at a time.
  void Exec(const std::string& sql) {
    std::size_t start = 0;
    while (start < sql.size()) {
      std::size_t end = sql.find(';', start);
      if (end == std::string::npos) end = sql.size();
      std::string one = sql.substr(start, end - start);
      start = end + 1;
      if (one.find_first_not_of(" \n\t") == std::string::npos) continue;
      Statement st(dbc_);
      std::u16string wide = odbc::Utf16(one);
      const SQLRETURN rc = SQLExecDirectW(st.handle, odbc::Wide(wide), SQL_NTS);
      if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        throw std::runtime_error(Diagnostic(SQL_HANDLE_STMT, st.handle) + " in: " + one);
      }
    }
  }
  // The first column of the first row as text ("NULL" for NULL, "" for none).
  std::string Text(const std::string& sql) {
    Statement st(dbc_);
    std::u16string wide = odbc::Utf16(sql);
    if (!SQL_SUCCEEDED(SQLExecDirectW(st.handle, odbc::Wide(wide), SQL_NTS))) {
      throw std::runtime_error(Diagnostic(SQL_HANDLE_STMT, st.handle) + " in: " + sql);
    }
    if (!SQL_SUCCEEDED(SQLFetch(st.handle))) return "";
    char value[4096];
    SQLLEN length = 0;
    SQLGetData(st.handle, 1, SQL_C_CHAR, value, sizeof value, &length);
    return length == SQL_NULL_DATA ? "NULL" : std::string(value);
  }

 private:
  struct Statement {
    explicit Statement(SQLHDBC dbc) { SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle); }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT handle = SQL_NULL_HSTMT;
  };

  static std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
    return odbc::ReadDiagnostics(type, handle).text;
  }

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
};

}  // namespace arv::sqlite::testing
