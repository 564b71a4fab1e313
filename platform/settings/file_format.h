// The text of a settings file, in and out.
//
//   ; comment
//   [AcadArvelon/Settings]
//   ColorGezond=5
//
// A header names the application and the section, split at the first '/'; a
// value line is split at the first '='. Nothing is trimmed: a value is
// exactly the text after '=' up to the end of the line. A backslash escapes
// what the layout needs: \\ \/ \= \[ \] \; \# \r \n \t and \xHH for any other
// byte; the writer escapes control characters, bytes that are no UTF-8 and,
// in names, the characters of the layout, so every text comes back the same.
// Blank lines and lines starting with ';' or '#' are skipped; a byte-order
// mark and CR LF line ends are accepted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace arv::settings {

struct Entry {
  std::string key;
  std::string value;
};

struct Section {
  std::string application;
  std::string section;
  std::vector<Entry> entries;
};

// Names as they are compared: ASCII and Latin-1 letters folded to lower case.
std::string FoldCase(std::string_view name);

// Raises base::Error "<source> line N: ..." for text that does not parse,
// including a key given twice in one section.
std::vector<Section> ParseSettings(std::string_view text, std::string_view source);
std::string FormatSettings(const std::vector<Section>& sections);

// The entry of that name, or nullptr.
Entry* FindEntry(std::vector<Section>& sections, std::string_view application,
                 std::string_view section, std::string_view key);
// Sets a value: an existing entry keeps its place and the spelling of its
// names; a new one goes to the end of its section, a new section to the end.
void SetEntry(std::vector<Section>& sections, std::string_view application,
              std::string_view section, std::string_view key, std::string_view value);

}  // namespace arv::settings
