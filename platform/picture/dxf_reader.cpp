/*
 * Turns an ASCII DXF file into its group-code/value pairs for painting. ReadDxfTags reads the
 * whole file into memory and hands it to ParseDxfTags. ParseDxfTags rejects binary DXF, DWG and
 * empty input, then reads two lines at a time, noting each group code's line, until 0 EOF. A pass
 * over $ACADVER and $DWGCODEPAGE then chooses whether text is Windows-1252, and only values with
 * high bytes or backslashes go to the decoder.
 */
#include "platform/picture/dxf_reader.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/dxf/text_codec.h"
#include "src/base/error.h"

namespace arv::picture {

namespace {

bool NeedsDecoding(std::string_view raw) {
  for (const char c : raw) {
    // Plain ASCII without a backslash can hold neither an escape nor a code-page byte, so such
    // values skip the decoder.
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
  // The byte-order mark is dropped before the emptiness check, so a file holding only a mark
  // counts as empty.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (Trimmed(bytes).empty()) throw base::Error(name + " is empty, not a DXF file");

  const auto fail = [&](std::size_t line, const std::string& what) {
    throw base::Error(name + ", line " + std::to_string(line) + ": " + what);
  };
  std::size_t pos = 0;
  std::size_t line = 1;
  const auto next_line = [&]() {
    const std::size_t end = bytes.find('\n', pos);
    // A last line without a newline runs to the end of the bytes; a CR before the LF is cut, so
    // CRLF files parse like LF ones.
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
    // The whole trimmed line must be the number: " 10 " parses as 10, while "10a" leaves end short
    // of the line's end and fails.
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
    // Only this test trims the value; the stored value keeps its spaces. Nothing after 0 EOF is
    // read.
    ended = code == 0 && Trimmed(value) == "EOF";
    tags.push_back(Tag{code, std::string(value), code_line});
  }
  if (!ended) throw base::Error(name + " ends without 0 EOF: the file is truncated");

  // The header says how the text values are encoded.
  std::string version = "AC1009";
  bool cp1252 = true;
  for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
    // Only variables before the first ENDSEC are read; without $DWGCODEPAGE, cp1252 stays true.
    if (tags[i].code == 0 && tags[i].value == "ENDSEC") break;
    if (tags[i].code != 9) continue;
    if (tags[i].value == "$ACADVER") version = std::string(Trimmed(tags[i + 1].value));
    if (tags[i].value == "$DWGCODEPAGE") {
      cp1252 = EqualsIgnoringCase(Trimmed(tags[i + 1].value), "ANSI_1252");
    }
  }
  // Versions compare as text: "AC1027" is not below "AC1021", so it turns Windows-1252 off even
  // after a $DWGCODEPAGE of ANSI_1252.
  if (version >= "AC1021") cp1252 = false;
  for (Tag& tag : tags) {
    if (NeedsDecoding(tag.value)) tag.value = dxf::DecodeText(tag.value, false, cp1252);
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
  // Binary mode keeps the CR bytes, which next_line strips.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw base::Error("Cannot read the drawing " + path.string());
  return ParseDxfTags(bytes, path.string());
}

}  // namespace arv::picture
