// The core's texts are UTF-8; Windows speaks UTF-16. Conversions both ways
// that refuse what is not valid rather than guess at it, and the text of a
// system error number.
#pragma once

#include <string>
#include <string_view>

namespace arv::win {

std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The system's own message for an error code (GetLastError, LSTATUS,
// HRESULT), without the line break Windows ends it with.
std::string SystemMessage(unsigned long code);

}  // namespace arv::win
