// Splitting the small delimited texts of the configuration: comma lists,
// the key=value lines of the settings text, and the code range cut out of
// the element filter. Separators are given as character codes (13, 41, 44,
// 61). The functions take texts of any length.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace arv::startup {

// The text before the first separator; the whole text when it has none;
// empty for a text of blanks only.
std::string LeftOf(std::string_view text, int separator);

// The text after the first separator, the last character not counting as
// one; empty when there is none and for a text of blanks only.
std::string RightOf(std::string_view text, int separator);

// The entries of a list, in order, up to its first empty entry: "10,,30"
// gives 10 only.
std::vector<std::string> EntriesOf(std::string_view list, int separator);

// The value (after the first '=', trimmed) of the first line, of the lines
// separated by carriage returns, that starts with the key regardless of
// letter case; empty when no line before the first empty one does.
std::string GetKeyValue(std::string_view settings, std::string_view key);

}  // namespace arv::startup
