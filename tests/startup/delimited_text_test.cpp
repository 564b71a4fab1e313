#include "src/startup/delimited_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace arv::startup {
namespace {

struct SplitCase {
  const char* text;
  int separator;
  const char* left;
  const char* right;
};

TEST(DelimitedText, LeftOfAndRightOf) {
  const SplitCase cases[] = {
      {"a,b,c", 44, "a", "b,c"},
      {"a,b,c", 59, "a,b,c", ""},  // separator absent
      {"abc,", 44, "abc", ""},     // separator only as the last character
      {"   ", 44, "", ""},
      {"", 44, "", ""},
      {",x", 44, "", "x"},
      {" a ,b", 44, " a ", "b"},  // blanks inside an item stay
      {"code,100,199) and x", 41, "code,100,199", " and x"},
      {"x=", 61, "x", ""},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(LeftOf(c.text, c.separator), c.left) << '"' << c.text << "\" " << c.separator;
    EXPECT_EQ(RightOf(c.text, c.separator), c.right) << '"' << c.text << "\" " << c.separator;
  }
}

TEST(DelimitedText, EntriesOfAList) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"10,20,30", {"10", "20", "30"}},
      {"10,,30", {"10"}},  // the first empty entry ends the list
      {"10,20,", {"10", "20"}},
      {"Jan, Piet", {"Jan", " Piet"}},
      {",10", {}},
      {"   ", {}},
      {"", {}},
      {"Eigen", {"Eigen"}},
  };
  for (const auto& [list, entries] : cases) EXPECT_EQ(EntriesOf(list, 44), entries) << list;
}

struct KeyCase {
  const char* settings;
  const char* key;
  const char* value;
};

TEST(DelimitedText, GetKeyValue) {
  const KeyCase cases[] = {
      {"layer_p=PRES\rmode=0", "MODE", "0"},
      {"layer_p=PRES\rmode=0", "layer_p", "PRES"},
      {"  layer_p=PRES", "layer_p", ""},  // blanks before the key
      {"color = red ", "color", "red"},
      {"layer_pres=X\rlayer_p=Y", "layer_p", "X"},  // a prefix test
      {"a=b=c", "a", "b=c"},
      {"a=1\r\rb=2", "b", ""},  // an empty line ends the search
      {"a=1\r\nb=2", "b", ""},  // the line feed stays before b
      {"a=1\r\nb=2", "a", "1"},
      {"layer_p", "layer_p", ""},  // no equals sign
      {"", "layer_p", ""},
      {"x=1", "", "1"},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(GetKeyValue(c.settings, c.key), c.value) << '"' << c.settings << "\" " << c.key;
  }
}

TEST(DelimitedText, LongTextsAreNotCutShort) {
  const std::string list = std::string(40000, 'x') + ",y";
  EXPECT_EQ(LeftOf(list, 44).size(), 40000u);
  EXPECT_EQ(RightOf(list, 44), "y");
}

}  // namespace
}  // namespace arv::startup
