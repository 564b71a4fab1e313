/*
 * Converts between the core's UTF-8 and Windows' UTF-16 with the system converters called twice:
 * first with no buffer to learn the length, then to fill a string of exactly that size. Input the
 * converters reject yields no length and becomes a base::Error rather than replacement characters.
 * SystemMessage asks the system for an error code's text and falls back to the code in hex.
 */
#include "platform/win/wide.h"

#include <limits>

#include "platform/win/windows_api.h"
#include "src/base/error.h"

namespace arv::win {

namespace {

// The converters take an int length, so a larger size is refused here instead of being cut short
// by the cast.
int Length(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw base::Error("Tekst is te lang voor Windows");
  }
  return static_cast<int>(size);
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
  // Returns early because the converters report zero for zero-length input, which would otherwise
  // read as a failure.
  if (utf8.empty()) return {};
  const int size = Length(utf8.size());
  const int needed =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (needed <= 0) throw base::Error("Tekst is geen geldige UTF-8: " + std::string(utf8));
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, out.data(), needed);
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = Length(utf16.size());
  const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, nullptr,
                                         0, nullptr, nullptr);
  if (needed <= 0) throw base::Error("Tekst is geen geldige UTF-16");
  std::string out(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, out.data(), needed,
                      nullptr, nullptr);
  return out;
}

std::string SystemMessage(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length > 0 && buffer != nullptr) text.assign(buffer, length);
  if (buffer != nullptr) LocalFree(buffer);
  // Strips the line break (and blanks) that system messages end with.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  // No text, for an unknown code or a failed lookup: the code itself, e.g. 5 gives "Windows-fout
  // 0x00000005".
  if (text.empty()) {
    char hex[16];
    wsprintfA(hex, "0x%08lX", code);
    return std::string("Windows-fout ") + hex;
  }
  return Narrow(text);
}

}  // namespace arv::win
