// Text between the system (UTF-8) and the ODBC W API (UTF-16, whatever the
// platform's wchar_t): SQLWCHAR is 16 bits under unixODBC and on Windows.
#pragma once

#include <string>
#include <string_view>

namespace arv::odbc {

// Unpaired surrogates and bytes that are no UTF-8 become U+FFFD.
std::u16string Utf16(std::string_view utf8);
std::string Utf8(std::u16string_view utf16);

}  // namespace arv::odbc
