/*
 * Converts DXF text to UTF-8 and back. Decoding expands \U+XXXX escapes and, for Windows-1252
 * files, maps high bytes through kHigh. Encoding validates UTF-8, and for Windows-1252 emits
 * single bytes where possible and \U+XXXX escapes otherwise. Shown gives a bounded, printable
 * rendering of raw bytes for error messages and is also used by the DXF host's errors.
 */
#include "platform/dxf/text_codec.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "src/base/error.h"
#include "src/base/text.h"
#include "src/base/variant.h"

namespace arv::dxf {

namespace {

// Windows-1252 0x80..0x9F; 0 where the code page has no character.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code point of a \U+XXXX escape at `at`, if there is one.
bool ReadEscape(std::string_view raw, std::size_t at, char32_t& c) {
  // Needs the three marker bytes and seven bytes in all from at, then exactly four hex digits:
  // "\U+00E9" gives 0xE9; "\U+0E" or "\U+00G9" gives false.
  if (raw.substr(at, 3) != "\\U+" || raw.size() < at + 7) return false;
  std::uint32_t value = 0;
  const char* first = raw.data() + at + 3;
  const auto [end, ec] = std::from_chars(first, first + 4, value, 16);
  if (ec != std::errc() || end != first + 4) return false;
  c = value;
  return true;
}

// Advances at past one UTF-8 sequence; a size of 0 from DecodeUtf8 means an invalid sequence and
// raises an error quoting the text.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
  char32_t c = 0;
  const std::size_t size = base::DecodeUtf8(text, at, c);
  if (size == 0) throw base::Error("text is not valid UTF-8: " + Shown(text));
  at += size;
  return c;
}

}  // namespace

std::string DecodeText(std::string_view raw, bool utf8, bool cp1252) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char32_t c = 0;
    if (ReadEscape(raw, i, c)) {
      base::AppendUtf8(out, c);
      // The escape is seven bytes; 6 here plus the loop's increment skip it.
      i += 6;
      continue;
    }
    const auto byte = static_cast<unsigned char>(raw[i]);
    // Bytes are copied unchanged for UTF-8 files, for code pages other than Windows-1252, and for
    // ASCII.
    if (utf8 || !cp1252 || byte < 0x80) {
      out += raw[i];
    } else if (byte < 0xA0) {
      // A byte in 0x80 to 0x9F with no table entry becomes U+FFFD.
      base::AppendUtf8(out, kHigh[byte - 0x80] != 0 ? kHigh[byte - 0x80] : char32_t{0xFFFD});
    } else {
      // Bytes 0xA0 to 0xFF are the same code point, so 0xE9 becomes the two UTF-8 bytes of U+00E9.
      base::AppendUtf8(out, byte);
    }
  }
  return out;
}

std::string EncodeText(std::string_view text, bool utf8, bool cp1252) {
  // UTF-8 text is only validated; text for another code page is returned byte for byte without
  // validation.
  if (utf8 || !cp1252) {
    if (utf8) {
      for (std::size_t i = 0; i < text.size();) NextCodePoint(text, i);
    }
    return std::string(text);
  }
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = NextCodePoint(text, i);
    // These code points are one byte each in Windows-1252. Code point 0 is handled here, so the
    // table's 0 entries never match below.
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
      out += static_cast<char>(c);
      continue;
    }
    bool found = false;
    for (std::size_t k = 0; k < kHigh.size(); ++k) {
      if (kHigh[k] == c) {
        out += static_cast<char>(0x80 + k);
        found = true;
        break;
      }
    }
    if (!found) {
      char buffer[16];
      const auto [end, ec] =
          std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint32_t>(c), 16);
      const std::string hex = base::UCase(std::string_view(buffer, end - buffer));
      // Uppercase hex padded to four digits: U+03A9 becomes "\U+03A9".
      out += "\\U+" + std::string(hex.size() < 4 ? 4 - hex.size() : 0, '0') + hex;
    }
  }
  return out;
}

std::string Shown(std::string_view raw) {
  constexpr std::size_t kMost = 40;
  std::string out;
  std::size_t shown = 0;
  // shown counts characters and replaced bytes alike; "..." is added only if input remains after
  // 40 of them.
  for (std::size_t i = 0; i < raw.size(); ++shown) {
    if (shown == kMost) {
      out += "...";
      break;
    }
    char32_t c = 0;
    const std::size_t size = base::DecodeUtf8(raw, i, c);
    // Kept as is: a valid sequence that is not a C0 control, DEL or C1 control.
    if (size != 0 && c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0)) {
      out += raw.substr(i, size);
      i += size;
      continue;
    }
    constexpr char kHex[] = "0123456789ABCDEF";
    // Otherwise a single byte is shown, so a carriage return becomes \x0D. A two-byte C1 character
    // becomes two \xNN, since its second byte alone does not decode.
    const auto byte = static_cast<unsigned char>(raw[i++]);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

}  // namespace arv::dxf
