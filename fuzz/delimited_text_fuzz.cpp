// LeftOf, RightOf and GetKeyValue on any text. Input: one byte choosing the
// separator, then the text, then (after a NUL byte, if any) the key.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "src/startup/delimited_text.h"

namespace {

using arv::fuzz::Check;

// Mostly the separators the system uses; now and then a code no character
// has, which must then never match.
int Separator(std::uint8_t b) {
  static constexpr int kCodes[] = {13, 41, 44, 61, -1, 256, 300, 13 + 256};
  return b < 200 ? b : kCodes[b % 8];
}

bool Blank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int separator = Separator(data[0]);
  const std::string_view input = arv::fuzz::AsText(data + 1, size - 1);
  const std::size_t nul = input.find('\0');
  const std::string_view text = input.substr(0, nul);
  const std::string_view key = nul == std::string_view::npos ? "" : input.substr(nul + 1);

  const std::string left = arv::startup::LeftOf(text, separator);
  const std::string right = arv::startup::RightOf(text, separator);
  Check(text.starts_with(left), "LeftOf is a prefix", text);
  Check(text.ends_with(right), "RightOf is a suffix", text);
  if (Blank(text)) {
    Check(left.empty() && right.empty(), "a blank text has no parts", text);
  } else if (left.size() + 1 < text.size()) {
    // A separator stands before the last character: the parts rebuild the text.
    Check(static_cast<unsigned char>(text[left.size()]) == separator, "LeftOf stops at one", text);
    Check(left + text[left.size()] + right == text, "the parts rebuild the text", text);
  } else {
    Check(right.empty(), "no separator, nothing right of it", text);
  }

  const std::string value = arv::startup::GetKeyValue(text, key);
  Check(value.empty() || (value.front() != ' ' && value.back() != ' '), "the value is trimmed",
        value);
  return 0;
}
