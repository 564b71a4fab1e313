#include "src/base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace arv::base {
namespace {

TEST(EqualsIgnoreCase, FoldsOnlyAsciiLetters) {
  struct Case {
    std::string_view a, b;
    bool same;
  };
  const Case cases[] = {
      {"", "", true},
      {"Handle", "HANDLE", true},
      {"elem.kaart", "ELEM.Kaart", true},
      {"ANSI_1252", "ansi_1252", true},
      {"handle", "handles", false},
      {"handle", "handl", false},
      // '@' and '`' sit next to 'A' and 'a': only letters fold.
      {"@", "`", false},
      {"[", "{", false},
      // Other characters keep their case: É (C3 89) and é (C3 A9) differ.
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false},
      {"\xC3\xA9T", "\xC3\xA9t", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(EqualsIgnoreCase(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

TEST(Blanks, OnlySpacesCount) {
  struct Case {
    std::string_view text;
    bool blank;
    std::string_view trimmed_right;
  };
  const Case cases[] = {
      {"", true, ""},
      {"   ", true, ""},
      {"a", false, "a"},
      {"  a  ", false, "  a"},
      {"a b ", false, "a b"},
      // A tab or a line feed is text, not padding.
      {"\t", false, "\t"},
      {" \n ", false, " \n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBlank(c.text), c.blank) << testing::PrintToString(c.text);
    EXPECT_EQ(TrimRight(c.text), c.trimmed_right) << testing::PrintToString(c.text);
  }
}

TEST(DecodeUtf8, WellFormedCharactersOnly) {
  struct Case {
    std::string_view text;
    std::size_t at;
    std::size_t length;  // 0: none starts there
    char32_t code;
  };
  const Case cases[] = {
      {"a", 0, 1, U'a'},
      {"x\xC3\xA9", 1, 2, 0xE9},
      {"\xE2\x82\xAC", 0, 3, 0x20AC},
      {"\xF0\x9F\x8C\xB3", 0, 4, 0x1F333},
      {"\xF4\x8F\xBF\xBF", 0, 4, 0x10FFFF},
      {"\xC3\xA9", 1, 0, 0},              // a continuation byte on its own
      {"\xC3", 0, 0, 0},                  // cut off at the end
      {"\xE2\x82", 0, 0, 0},              // cut off at the end
      {"\xC3(", 0, 0, 0},                 // no continuation
      {"\xC0\x80", 0, 0, 0},              // overlong
      {"\xE0\x80\xAF", 0, 0, 0},          // overlong
      {"\xED\xA0\x80", 0, 0, 0},          // a surrogate
      {"\xF4\x90\x80\x80", 0, 0, 0},      // past U+10FFFF
      {"\xFF", 0, 0, 0},
  };
  for (const Case& c : cases) {
    char32_t code = 0;
    EXPECT_EQ(DecodeUtf8(c.text, c.at, code), c.length) << testing::PrintToString(c.text);
    if (c.length != 0) {
      EXPECT_EQ(code, c.code) << testing::PrintToString(c.text);
    }
  }
}

TEST(AppendUtf8, EncodesWhatDecodeReadsBack) {
  for (const char32_t code : {U'a', char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF},
                              char32_t{0x800}, char32_t{0xFFFD}, char32_t{0xFFFF},
                              char32_t{0x10000}, char32_t{0x10FFFF}}) {
    std::string text = "x";
    AppendUtf8(text, code);
    char32_t read = 0;
    EXPECT_EQ(DecodeUtf8(text, 1, read), text.size() - 1) << static_cast<int>(code);
    EXPECT_EQ(read, code);
  }
  std::string euro;
  AppendUtf8(euro, 0x20AC);
  EXPECT_EQ(euro, "\xE2\x82\xAC");
}

}  // namespace
}  // namespace arv::base
