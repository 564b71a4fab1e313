/*
 * Reads and writes the text of a settings file. Parsing takes the text one line at a time, checks
 * that each line is UTF-8 with no control characters, and then reads headers and key=value lines
 * through LineReader, which undoes the escapes that Escape adds when formatting. Sections and
 * entries keep their file order. FindSection and FindEntry compare names after FoldCase, so the
 * parser's duplicate-key check and SetEntry's update treat names in the same way.
 */
#include "platform/settings/file_format.h"

#include <cstddef>

#include "src/base/error.h"

namespace arv::settings {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kNameSpecials = "\\/=[];#";
constexpr char kHex[] = "0123456789ABCDEF";

// Bytes of the well-formed UTF-8 sequence at `at`, 0 when there is none.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // For some leads the second byte has a narrower range. After 0xE0 it must be at least 0xA0, so
  // 0xE0 0x9F 0x80 is refused. After 0xF4 it must be at most 0x8F, which caps code points at
  // U+10FFFF. Leads 0xC0, 0xC1 and 0xF5 and above fall to the last branch and return 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text counts as invalid, so the writer escapes its lead
  // byte.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

// Tab may stand in the text as it is. Every other C0 byte and DEL is refused by Check, so Escape
// must write those as \xHH.
bool IsControl(unsigned char c) {
  return (c < 0x20 && c != '\t') || c == 0x7F;
}

std::string Escape(std::string_view text, std::string_view specials) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8Length(text, i);
    // CR and LF get their own escapes, tested before the control-byte case, because written raw
    // they would split the line.
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (length == 0 || IsControl(c)) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (specials.find(static_cast<char>(c)) != std::string_view::npos) {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      // A valid sequence is copied whole and skipped at once; every other branch writes one byte
      // and falls through to ++i.
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    ++i;
  }
  return out;
}

// Accepts either case, although Escape only writes upper-case digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class LineReader {
 public:
  LineReader(std::string_view source, std::size_t number) : source_(source), number_(number) {}

  [[noreturn]] void Fail(const std::string& problem) const {
    throw base::Error(std::string(source_) + " line " + std::to_string(number_) + ": " + problem);
  }

  // Runs on the raw line before its escapes are read, so a control byte can reach the data only as
  // \xHH.
  void Check(std::string_view line) const {
    for (std::size_t i = 0; i < line.size();) {
      const std::size_t length = Utf8Length(line, i);
      if (length == 0) Fail("the text is not valid UTF-8");
      if (IsControl(static_cast<unsigned char>(line[i]))) Fail("a control character in the text");
      i += length;
    }
  }

  // The decoded text from `at` up to the first unescaped character of
  // `stops` or the end of the line; `at` is left on the stop.
  std::string Read(std::string_view line, std::size_t& at, std::string_view stops) const {
    std::string out;
    while (at < line.size() && stops.find(line[at]) == std::string_view::npos) {
      if (line[at] != '\\') {
        out += line[at++];
        continue;
      }
      // A lone trailing backslash would otherwise escape nothing.
      if (at + 1 >= line.size()) Fail("a backslash at the end of the line");
      const char c = line[at + 1];
      at += 2;
      switch (c) {
        case 'r':
          out += '\r';
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        // Exactly two digits must follow: "\x4" at the end of the line fails, and "\x41" gives the
        // byte 0x41.
        case 'x': {
          const int high = at < line.size() ? HexDigit(line[at]) : -1;
          const int low = at + 1 < line.size() ? HexDigit(line[at + 1]) : -1;
          if (high < 0 || low < 0) Fail("\\x needs two hexadecimal digits");
          out += static_cast<char>(high * 16 + low);
          at += 2;
          break;
        }
        // Accepts the layout characters, the backslash among them. \t is read even though the
        // writer never writes it.
        default:
          if (kNameSpecials.find(c) == std::string_view::npos) {
            Fail(std::string("unknown escape \\") + c);
          }
          out += c;
      }
    }
    return out;
  }

 private:
  std::string_view source_;
  std::size_t number_;
};

Section* FindSection(std::vector<Section>& sections, std::string_view application,
                     std::string_view section) {
  // A linear scan that folds every stored name on each call.
  const std::string app = FoldCase(application);
  const std::string sec = FoldCase(section);
  for (Section& s : sections) {
    if (FoldCase(s.application) == app && FoldCase(s.section) == sec) return &s;
  }
  return nullptr;
}

}  // namespace

std::string FoldCase(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    // ASCII capitals move down by 32. After a 0xC3 lead, second bytes 0x80..0x9E except 0x97 also
    // move up by 32, so C3 80 becomes C3 A0.
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      // U+00C0..U+00DE are the capitals of U+00E0..U+00FE, except U+00D7 (x).
      const auto next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97) out[i + 1] = static_cast<char>(next + 32);
      // Skips the continuation byte so it is never tested as ASCII.
      ++i;
    }
  }
  return out;
}

std::vector<Section> ParseSettings(std::string_view text, std::string_view source) {
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  std::vector<Section> sections;
  Section* current = nullptr;
  std::size_t number = 0;
  while (!text.empty()) {
    // A last line with no newline is still read, and a final newline adds no empty line, because
    // the loop ends once the text is empty.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    // Only a CR at the very end is dropped; a CR anywhere else fails Check.
    if (line.ends_with('\r')) line.remove_suffix(1);
    const LineReader reader(source, number);
    // Checked before the blank and comment tests, so a comment line must also be valid UTF-8.
    reader.Check(line);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    // Only a ';' or '#' in the first column starts a comment. With leading spaces the line is read
    // as key=value.
    if (line.front() == ';' || line.front() == '#') continue;
    std::size_t at = 0;
    if (line.front() == '[') {
      at = 1;
      std::string application = reader.Read(line, at, "/]");
      // The application ends at the first unescaped '/', so "[a]" fails. The section reads up to
      // ']', so "[a/b/c]" gives section "b/c".
      if (at >= line.size() || line[at] != '/') reader.Fail("a header needs [application/section]");
      ++at;
      std::string section = reader.Read(line, at, "]");
      // The ']' must be the last character of the line, and a missing ']' leaves `at` at the end
      // of the line, which also fails.
      if (at + 1 != line.size()) reader.Fail("a header needs [application/section]");
      // A header seen again rejoins its earlier section under case folding, and later entries are
      // added there.
      current = FindSection(sections, application, section);
      if (current == nullptr) {
        // push_back may move the sections, but `current` is always reset to the new back right
        // after, and only headers push.
        sections.push_back({std::move(application), std::move(section), {}});
        current = &sections.back();
      }
      continue;
    }
    // The key ends at the first unescaped '=' and may be empty, as in "=x".
    std::string key = reader.Read(line, at, "=");
    if (at >= line.size()) reader.Fail("a value line needs key=value");
    ++at;
    std::string value = reader.Read(line, at, "");
    if (current == nullptr) reader.Fail("a value before the first [application/section] header");
    // Compares folded names, so "Color" and "color" in one section count as the same key twice.
    if (FindEntry(sections, current->application, current->section, key) != nullptr) {
      reader.Fail("the key '" + key + "' comes twice in [" + current->application + "/" +
                  current->section + "]");
    }
    current->entries.push_back({std::move(key), std::move(value)});
  }
  return sections;
}

std::string FormatSettings(const std::vector<Section>& sections) {
  // This comment line is skipped when the file is read back.
  std::string out = "; Arvelon settings. Nothing is trimmed: a value is the text after '='.\n";
  for (const Section& section : sections) {
    out += "\n[" + Escape(section.application, kNameSpecials) + "/" +
           Escape(section.section, kNameSpecials) + "]\n";
    for (const Entry& entry : section.entries) {
      out += Escape(entry.key, kNameSpecials) + "=" + Escape(entry.value, "\\") + "\n";
    }
  }
  return out;
}

Entry* FindEntry(std::vector<Section>& sections, std::string_view application,
                 std::string_view section, std::string_view key) {
  // Returns the first entry whose folded key matches.
  Section* found = FindSection(sections, application, section);
  if (found == nullptr) return nullptr;
  const std::string folded = FoldCase(key);
  for (Entry& entry : found->entries) {
    if (FoldCase(entry.key) == folded) return &entry;
  }
  return nullptr;
}

void SetEntry(std::vector<Section>& sections, std::string_view application,
              std::string_view section, std::string_view key, std::string_view value) {
  // An existing entry gets only its value changed; its key and section keep their stored spelling.
  if (Entry* entry = FindEntry(sections, application, section, key)) {
    entry->value = value;
    return;
  }
  Section* found = FindSection(sections, application, section);
  if (found == nullptr) {
    // Adding a section or entry may move the vectors, so pointers from earlier FindEntry calls
    // must not be kept across this call.
    sections.push_back({std::string(application), std::string(section), {}});
    found = &sections.back();
  }
  found->entries.push_back({std::string(key), std::string(value)});
}

}  // namespace arv::settings
