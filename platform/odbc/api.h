// The ODBC W API as this adapter includes it. On Windows the ODBC headers
// need windows.h first; SQLWCHAR is 16 bits under both odbc32 and unixODBC.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

#include <sql.h>
#include <sqlext.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the W API takes UTF-16");

namespace arv::odbc {

inline SQLWCHAR* Wide(std::u16string& text) {
  return reinterpret_cast<SQLWCHAR*>(text.data());
}

// The driver's diagnostics of the last call on `handle`, each as
// "[SQLSTATE] message", and the SQLSTATE of each.
struct Diagnostics {
  std::vector<std::string> states;
  std::vector<long> natives;  // the database's own error codes
  std::string text;
};
Diagnostics ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle);

// A path of the system's UTF-8 text, whatever the code page of the
// platform's narrow paths.
std::filesystem::path Utf8Path(const std::string& path);

// The name of a file as the driver opens it. Under Wine, odbc32 hands every
// call to the host's driver manager, whose drivers open host paths: a
// Windows path would name a new file in the driver's working folder. On
// Windows itself, and elsewhere, the path as it stands.
std::string DriverSidePath(const std::string& path);

}  // namespace arv::odbc
