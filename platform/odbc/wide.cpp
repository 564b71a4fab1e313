/*
 * Converts between UTF-8 and UTF-16 one code point at a time. Utf16 decodes with base::DecodeUtf8
 * and splits code points above U+FFFF into surrogate pairs; Utf8 joins valid pairs back and
 * encodes with base::AppendUtf8.
 */
#include "platform/odbc/wide.h"

#include <cstdint>

#include "src/base/text.h"

namespace arv::odbc {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at `i`, moving `i` past it; a byte that starts no
// well-formed character is one replacement character.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  char32_t c = 0;
  const std::size_t length = base::DecodeUtf8(s, i, c);
  // A failed decode moves on by one byte only, so the next byte is tried as a fresh start and the
  // loop always advances.
  i += length == 0 ? 1 : length;
  return length == 0 ? kReplacement : c;
}

}  // namespace

std::u16string Utf16(std::string_view utf8) {
  std::u16string out;
  // Every code point takes at least as many UTF-8 bytes as UTF-16 units, so the input's byte count
  // is an upper bound.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = NextCodePoint(utf8, i);
    if (c >= 0x10000) {
      // Example: U+1F600 less 0x10000 is 0xF600; its top ten bits give 0xD83D and its low ten bits
      // give 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string Utf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    char32_t c = u;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      c = kReplacement;
    }
    base::AppendUtf8(out, c);
  }
  return out;
}

}  // namespace arv::odbc
