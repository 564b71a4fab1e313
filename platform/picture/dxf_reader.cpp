#include "platform/picture/dxf_reader.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>

#include "src/base/error.h"

namespace arv::picture {

namespace {

// Windows-1252 0x80..0x9F; the five bytes it leaves undefined keep their
// own code point, as Windows maps them.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Decode(std::string_view raw, bool cp1252) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    if (raw[i] == '\\' && raw.substr(i + 1, 2) == "U+" && i + 7 <= raw.size()) {
      std::uint32_t c = 0;
      const char* first = raw.data() + i + 3;
      const auto [end, ec] = std::from_chars(first, first + 4, c, 16);
      if (ec == std::errc() && end == first + 4) {
        AppendUtf8(out, c);
        i += 6;
        continue;
      }
    }
    if (byte < 0x80 || !cp1252) {
      out += raw[i];
    } else if (byte < 0xA0) {
      AppendUtf8(out, kCp1252High[byte - 0x80]);
    } else {
      AppendUtf8(out, byte);
    }
  }
  return out;
}

bool NeedsDecoding(std::string_view raw) {
  for (const char c : raw) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\\') return true;
  }
  return false;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<Tag> ParseDxfTags(std::string_view bytes, const std::string& name) {
  if (bytes.starts_with("AutoCAD Binary DXF")) {
    throw base::Error(name + " is a binary DXF file; only ASCII DXF can be painted");
  }
  if (bytes.starts_with("AC10")) throw base::Error(name + " is a DWG file, not a DXF file");
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (Trimmed(bytes).empty()) throw base::Error(name + " is empty, not a DXF file");

  const auto fail = [&](std::size_t line, const std::string& what) {
    throw base::Error(name + ", line " + std::to_string(line) + ": " + what);
  };
  std::size_t pos = 0;
  std::size_t line = 1;
  const auto next_line = [&]() {
    const std::size_t end = bytes.find('\n', pos);
    std::string_view text = bytes.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (text.ends_with('\r')) text.remove_suffix(1);
    pos = end == std::string_view::npos ? bytes.size() : end + 1;
    ++line;
    return text;
  };

  std::vector<Tag> tags;
  bool ended = false;
  while (pos < bytes.size() && !ended) {
    const std::size_t code_line = line;
    const std::string_view code_text = Trimmed(next_line());
    int code = 0;
    const auto [end, ec] =
        std::from_chars(code_text.data(), code_text.data() + code_text.size(), code);
    if (ec != std::errc() || end != code_text.data() + code_text.size() || code_text.empty()) {
      fail(code_line, "the group code \"" + std::string(code_text) + "\" is not a number");
    }
    if (pos >= bytes.size()) {
      fail(code_line, "the group code " + std::to_string(code) + " has no value line");
    }
    const std::string_view value = next_line();
    if (value.find('\0') != std::string_view::npos) {
      fail(code_line + 1, "a NUL byte: not a text file");
    }
    ended = code == 0 && Trimmed(value) == "EOF";
    tags.push_back(Tag{code, std::string(value), code_line});
  }
  if (!ended) throw base::Error(name + " ends without 0 EOF: the file is truncated");

  // The header says how the text values are encoded.
  std::string version = "AC1009";
  bool cp1252 = true;
  for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
    if (tags[i].code == 0 && tags[i].value == "ENDSEC") break;
    if (tags[i].code != 9) continue;
    if (tags[i].value == "$ACADVER") version = std::string(Trimmed(tags[i + 1].value));
    if (tags[i].value == "$DWGCODEPAGE") {
      cp1252 = EqualsIgnoringCase(Trimmed(tags[i + 1].value), "ANSI_1252");
    }
  }
  if (version >= "AC1021") cp1252 = false;
  for (Tag& tag : tags) {
    if (NeedsDecoding(tag.value)) tag.value = Decode(tag.value, cp1252);
  }
  return tags;
}

std::vector<Tag> ReadDxfTags(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    throw base::Error("Cannot read the drawing " + path.string() +
                      (exists ? ": it cannot be opened" : ": there is no such file"));
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw base::Error("Cannot read the drawing " + path.string());
  return ParseDxfTags(bytes, path.string());
}

}  // namespace arv::picture
