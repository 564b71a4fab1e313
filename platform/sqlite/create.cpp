/*
 * Creates a new SQLite file and fills it from a DDL script in one transaction. It refuses an
 * existing path, and when opening or the script fails it deletes the file again.
 */
#include "platform/sqlite/create.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "src/base/error.h"

namespace arv::sqlite {

void CreateDatabase(const std::string& path, const std::string& ddl) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    throw base::Error("Cannot create " + path + ": the file already exists");
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::string message;
  if (rc == SQLITE_OK) {
    char* error = nullptr;
    // The script sits between BEGIN and COMMIT, so `ddl` must end with a semicolon, or COMMIT runs
    // into its last statement.
    rc = sqlite3_exec(db, ("BEGIN;\n" + ddl + "COMMIT;").c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) message = error != nullptr ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
  } else {
    message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  }
  sqlite3_close_v2(db);
  if (rc != SQLITE_OK) {
    std::filesystem::remove(path, ec);
    throw base::Error("Cannot create database " + path + ": " + message);
  }
}

}  // namespace arv::sqlite
