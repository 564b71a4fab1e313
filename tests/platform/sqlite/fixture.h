// Real SQLite files in a fresh temporary folder, made with plain SQL the way
// another program would, and the connection texts that name them.
#pragma once

// Where SQLite itself is not built, the same judge over the SQLite ODBC
// driver.
#ifdef _WIN32
#include "tests/platform/odbc/raw_odbc_db.h"
#else
#include <sqlite3.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "src/base/error.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_folder.h"

namespace arv::sqlite::testing {

using arv::test_support::TempFolder;

#ifndef _WIN32
// A second program's connection to the same file.
class RawDb {
 public:
  explicit RawDb(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open " + path);
  }
  ~RawDb() { sqlite3_close_v2(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error != nullptr ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(message + " in: " + sql);
    }
  }
  // The first column of the first row as text ("NULL" for NULL, "" for none).
  std::string Text(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db_));
    }
    std::string out;
    if (sqlite3_step(st) == SQLITE_ROW) {
      const auto* t = sqlite3_column_text(st, 0);
      out = t == nullptr ? "NULL" : reinterpret_cast<const char*>(t);
    }
    sqlite3_finalize(st);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};
#endif

using arv::test_support::ErrorOf;

inline std::string DbcText(const std::string& file) {
  return "Driver={Microsoft Visual FoxPro Driver};UID=;PWD=;SourceDB=" + file +
         ";SourceType=DBC;Exclusive=No;BackgroundFetch=Yes;Collate=Machine;Null=Yes;Deleted=Yes;";
}

inline std::string DbfText(const std::string& folder) {
  return "Driver={Microsoft Visual FoxPro Driver};UID=;PWD=;SourceDB=" + folder +
         ";SourceType=DBF;Exclusive=No;BackgroundFetch=No;Collate=Machine;Null=Yes;Deleted=Yes;";
}

}  // namespace arv::sqlite::testing
