// The reader under the picture: line endings, byte-order marks, the text
// encodings of the DXF versions, and malformed files named as such.
#include "platform/picture/dxf_reader.h"

#include <gtest/gtest.h>

#include "src/base/error.h"
#include "tests/support/error_of.h"

namespace arv::picture {
namespace {

using test_support::ErrorOf;

// A minimal ASCII drawing: a header with the version and, only when one is given, a code page,
// then one TEXT entity on layer 0 whose code 1 value is text.
std::string Drawing(const std::string& version, const std::string& code_page,
                    const std::string& text) {
  std::string out = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\n" + version + "\n";
  if (!code_page.empty()) out += "  9\n$DWGCODEPAGE\n  3\n" + code_page + "\n";
  return out + "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nTEXT\n  8\n0\n  1\n" + text +
         "\n  0\nENDSEC\n  0\nEOF\n";
}

std::string TextOf(const std::vector<Tag>& tags) {
  bool in_text = false;
  for (const Tag& tag : tags) {
    // Each code 0 tag starts an entity, so a code 1 counts only inside TEXT.
    if (tag.code == 0) in_text = tag.value == "TEXT";
    if (in_text && tag.code == 1) return tag.value;
  }
  return "<no text>";
}

std::string WithCrlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(DxfReader, DecodesTheTextOfEachVersion) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  // In Windows-1252, bytes 0xE9, 0x80, 0x93 and 0x94 are é, € and the curly quotes; AC1021 text is
  // UTF-8 whatever the header's code page says, and a code page other than 1252 leaves the bytes
  // as they are.
  const Case cases[] = {
      {"R2000 is Windows-1252", Drawing("AC1015", "ANSI_1252", "Caf\xE9 \x80 \x93x\x94"),
       "Caf\u00E9 \u20AC \u201Cx\u201D"},
      {"R12 without a code page too",
       Drawing("AC1009", "",
               "Stra\xDF"
               "e"),
       "Stra\u00DF"
       "e"},
      {"R2007 is UTF-8", Drawing("AC1021", "ANSI_1252", "Caf\u00E9"), "Caf\u00E9"},
      {"escapes in any version", Drawing("AC1015", "ANSI_1252", "\\U+0160ibenik \\U+20ac"),
       "\u0160ibenik \u20AC"},
      {"a broken escape stays", Drawing("AC1015", "", "a\\U+12"), "a\\U+12"},
      {"another code page passes bytes", Drawing("AC1015", "ANSI_1251", "\xC0"), "\xC0"},
      {"CRLF", WithCrlf(Drawing("AC1015", "", "Caf\xE9")), "Caf\u00E9"},
      {"a byte-order mark", "\xEF\xBB\xBF" + Drawing("AC1021", "", "Caf\u00E9"), "Caf\u00E9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextOf(ParseDxfTags(c.bytes, "t.dxf")), c.text) << c.what;
  }
  // The group code's leading blanks go, while a value's blanks stay.
  const std::vector<Tag> tags = ParseDxfTags(WithCrlf(Drawing("AC1015", "", " padded ")), "t.dxf");
  EXPECT_EQ(tags.front().code, 0);
  EXPECT_EQ(tags.front().value, "SECTION");
  EXPECT_EQ(TextOf(tags), " padded ") << "text keeps its blanks";
}

TEST(DxfReader, NamesTheFileAndLineOfWhatIsWrong) {
  const std::string good = Drawing("AC1015", "", "x");
  struct Case {
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"AutoCAD Binary DXF\r\n\x1a",
       "plan.dxf is a binary DXF file; only ASCII DXF can be painted"},
      {"", "plan.dxf is empty, not a DXF file"},
      {good.substr(0, good.size() - 8), "plan.dxf ends without 0 EOF: the file is truncated"},
      {"  0\nSECTION\n  x\nHEADER\n", "plan.dxf, line 3: the group code \"x\" is not a number"},
      {"  0\nSECTION\n  2", "plan.dxf, line 3: the group code 2 has no value line"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { ParseDxfTags(c.bytes, "plan.dxf"); }), c.message);
  }
  // Reading from a path that does not exist names it.
  EXPECT_EQ(ErrorOf([] { ReadDxfTags("/nonexistent/plan.dxf"); }),
            "Cannot read the drawing /nonexistent/plan.dxf: there is no such file");
}

}  // namespace
}  // namespace arv::picture
