// Small helpers on UTF-8 text that the libraries share, each written once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace arv::base {

// Whether `a` and `b` are the same text but for the case of ASCII letters.
// Names of fields, tables, layers, blocks and keys compare this way
// throughout: the runtime and the CAD program both ignore their case, and
// only ASCII letters, as neither folds the case of other characters.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Whether `text` holds nothing but blanks (spaces), as an unset CHAR value.
bool IsBlank(std::string_view text);
// `text` without its trailing blanks: a CHAR value as compared and tested.
std::string_view TrimRight(std::string_view text);

// The code point of the well-formed UTF-8 character at `at` in `c`, and its
// length in bytes; 0 when none starts there (a stray or missing continuation
// byte, an overlong form, a surrogate, or a code point past U+10FFFF).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& c);

// Appends code point `c` (at most U+10FFFF) to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace arv::base
