/*
 * Cuts text at a separator given as a character code: LeftOf and RightOf split at the first
 * separator, EntriesOf repeats them to list the entries, and GetKeyValue walks carriage-return
 * (13) lines for the first that starts with the key, returning the trimmed text after its '='
 * (61).
 */
#include "src/startup/delimited_text.h"

#include "src/base/text.h"
#include "src/base/variant.h"

namespace arv::startup {

namespace {

bool Is(char c, int separator) {
  return static_cast<unsigned char>(c) == separator;
}

bool StartsWithIgnoringCase(std::string_view line, std::string_view key) {
  return line.size() >= key.size() && base::EqualsIgnoreCase(line.substr(0, key.size()), key);
}

}  // namespace

std::string LeftOf(std::string_view text, int separator) {
  if (base::IsBlank(text)) return {};
  std::size_t pos = 0;
  while (pos < text.size() && !Is(text[pos], separator)) ++pos;
  return std::string(text.substr(0, pos));
}

std::string RightOf(std::string_view text, int separator) {
  if (base::IsBlank(text)) return {};
  // The last character is never taken for the separator.
  std::size_t pos = 0;
  while (pos + 1 < text.size() && !Is(text[pos], separator)) ++pos;
  // With no separator before the last character the result is empty: "a;b" gives "b", while "ab;"
  // and "ab" give "".
  if (pos + 1 >= text.size()) return {};
  return std::string(text.substr(pos + 1));
}

std::vector<std::string> EntriesOf(std::string_view list, int separator) {
  std::vector<std::string> entries;
  std::string rest(list);
  while (!rest.empty()) {
    std::string entry = LeftOf(rest, separator);
    // An empty entry ends the list, so "a;;b" yields only "a".
    if (entry.empty()) break;
    entries.push_back(std::move(entry));
    rest = RightOf(rest, separator);
  }
  return entries;
}

std::string GetKeyValue(std::string_view settings, std::string_view key) {
  // The added carriage return lets RightOf pass on the last line; an empty line ends the search,
  // which then returns "".
  std::string list = std::string(settings) + '\r';
  std::string line = "?";  // any non-empty text starts the search
  while (!line.empty()) {
    line = LeftOf(list, 13);
    list = RightOf(list, 13);
    if (StartsWithIgnoringCase(line, key)) break;
  }
  return base::Trim(RightOf(line, 61));
}

}  // namespace arv::startup
