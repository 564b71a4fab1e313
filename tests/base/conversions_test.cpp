/*
 * Tests the arv::base conversions between Variant values, text, numbers and dates under the Dutch
 * and English locales, together with the text helpers Trim, LCase, CharacterCount and Quoted. Most
 * tests loop over a table of cases, and SCOPED_TRACE names the input of any failing case.
 * ErrorNumberOf runs a lambda and turns a thrown Error into its number, so error cases compare
 * against kOverflow, kTypeMismatch or kInvalidUseOfNull. The checks pin down rounding, number
 * ranges, the locale order of date parts and the decimal separator.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "src/base/error.h"
#include "src/base/variant.h"

namespace arv::base {
namespace {

// References to the locale singletons, used throughout the file.
const Locale& nl = Locale::Dutch();
const Locale& en = Locale::English();

DateTime D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return DateTime::FromParts(y, mo, d, h, mi, s);
}

// Returns 0 when f returns normally, so comparing the result with an error constant fails the test
// if nothing was thrown; exceptions that are not Error pass through uncaught.
int ErrorNumberOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

// Dutch uses d-m-yyyy with a 24-hour clock, English uses m/d/yyyy with a 12-hour clock and AM/PM;
// a time of midnight is left out, and so is a zero date part.
TEST(Text, DatesAsTheLocalesGeneralDate) {
  struct Case {
    DateTime date;
    const Locale& locale;
    const char* text;
  };
  const Case cases[] = {
      {D(2024, 2, 1, 9, 5, 7), nl, "1-2-2024 9:05:07"},
      {D(2024, 2, 1), nl, "1-2-2024"},
      {D(2024, 2, 1, 21, 5, 7), en, "2/1/2024 9:05:07 PM"},
      {D(2024, 12, 31, 0, 0, 1), en, "12/31/2024 12:00:01 AM"},
      {D(2024, 12, 31, 12, 30), en, "12/31/2024 12:30:00 PM"},
      {DateTime::FromSeconds(3600), nl, "1:00:00"},  // zero date: time only
      // yyyy is four digits, also before the year 1000.
      {D(285, 2, 10), nl, "10-2-0285"},
      {D(100, 1, 1, 13), en, "1/1/0100 1:00:00 PM"},
  };
  for (const Case& c : cases) EXPECT_EQ(CStr(c.date, c.locale), c.text);
}

// A double prints with at most 15 significant digits; for example, 0.1 + 0.2 is
// 0.30000000000000004 as a double and prints as 0.3. Booleans print as True in both locales.
TEST(Text, NumbersWithTheLocalesSeparator) {
  struct Case {
    Variant value;
    const char* dutch;
    const char* english;
  };
  const Case cases[] = {
      {12.5, "12,5", "12.5"},
      {std::int16_t{-7}, "-7", "-7"},
      {std::int32_t{2147483647}, "2147483647", "2147483647"},
      {0.1 + 0.2, "0,3", "0.3"},  // 15 significant digits
      {1.0 / 3.0, "0,333333333333333", "0.333333333333333"},
      {123456789012345.0, "123456789012345", "123456789012345"},
      {1e15, "1E+15", "1E+15"},
      {999999999999999.9, "1E+15", "1E+15"},  // rounds to 16 digits: the exponent form
      {-999999999999999.9, "-1E+15", "-1E+15"},
      {99999999999999.9, "99999999999999,9", "99999999999999.9"},
      {-2.5e-20, "-2,5E-20", "-2.5E-20"},
      {100.0, "100", "100"},
      {0.0, "0", "0"},
      {true, "True", "True"},
      {Variant(), "", ""},
      {"as is ", "as is ", "as is "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CStr(c.value, nl), c.dutch);
    EXPECT_EQ(CStr(c.value, en), c.english);
  }
  // Null differs from an empty Variant: the empty one prints as "", while Null raises
  // kInvalidUseOfNull.
  EXPECT_EQ(ErrorNumberOf([] { CStr(Variant::Null(), nl); }), kInvalidUseOfNull);
}

// A half rounds to the even neighbour (0.5 gives 0, 1.5 gives 2, 2.5 gives 2), anything above a
// half rounds up, and the rounded value must fit the target: 32767.5 rounds to 32768, which is
// past the 16-bit maximum of 32767 but still fits CLng. True converts to -1, and text is read with
// the locale separator, so "2,5" gives 2.
TEST(IntegerConversion, RoundsHalfToEvenAndChecksTheRange) {
  struct Case {
    Variant value;
    std::optional<int> as_int16;  // empty: overflow
    std::optional<long long> as_int32;
  };
  const Case cases[] = {
      {0.5, 0, 0},
      {1.5, 2, 2},
      {2.5, 2, 2},
      {-0.5, 0, 0},
      {-1.5, -2, -2},
      {2.5000001, 3, 3},
      {32767.0, 32767, 32767},
      {32767.5, std::nullopt, 32768},
      {-32768.0, -32768, -32768},
      {-32768.6, std::nullopt, -32769},
      {2147483647.0, std::nullopt, 2147483647LL},
      {2147483647.5, std::nullopt, std::nullopt},
      {-2147483648.0, std::nullopt, -2147483648LL},
      {"2,5", 2, 2},  // text under the Dutch locale
      {" 7 ", 7, 7},
      {true, -1, -1},
      {Variant(), 0, 0},
  };
  for (const Case& c : cases) {
    // The trace uses the English locale, so the values print with a decimal point.
    SCOPED_TRACE(CStr(c.value, en));
    if (c.as_int16) {
      EXPECT_EQ(CInt(c.value, nl), *c.as_int16);
    } else {
      EXPECT_EQ(ErrorNumberOf([&] { CInt(c.value, nl); }), kOverflow);
    }
    if (c.as_int32) {
      EXPECT_EQ(CLng(c.value, nl), *c.as_int32);
    } else {
      EXPECT_EQ(ErrorNumberOf([&] { CLng(c.value, nl); }), kOverflow);
    }
  }
}

// The runtime holds no NaN or infinity: a computation that would make one
// overflows, so that is what every conversion of one raises.
TEST(NonFiniteNumbers, AreAnOverflowInEveryConversion) {
  // Each of NaN and both infinities is checked in both locales against five conversions.
  for (const double v :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(v);
    for (const Locale* locale : {&nl, &en}) {
      EXPECT_EQ(ErrorNumberOf([&] { CStr(v, *locale); }), kOverflow);
      EXPECT_EQ(ErrorNumberOf([&] { FormatNumber(v, *locale); }), kOverflow);
      EXPECT_EQ(ErrorNumberOf([&] { CInt(v, *locale); }), kOverflow);
      EXPECT_EQ(ErrorNumberOf([&] { CLng(v, *locale); }), kOverflow);
      EXPECT_EQ(ErrorNumberOf([&] { CDate(v, *locale); }), kOverflow);
    }
  }
}

// "1.5" fails under Dutch, but under English it is 1.5, which rounds half to even to 2; a Null
// gives kInvalidUseOfNull rather than a type mismatch.
TEST(IntegerConversion, TextThatIsNoNumberIsATypeMismatch) {
  for (const char* text :
       {"x", "", "12a", "1.5" /* no decimal point in Dutch */, "1,2,3", "1e", "2e+", "1D3"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ErrorNumberOf([&] { CInt(Variant(text), nl); }), kTypeMismatch);
  }
  EXPECT_EQ(CInt(Variant("1.5"), en), 2);
  EXPECT_EQ(ErrorNumberOf([] { CLng(Variant::Null(), nl); }), kInvalidUseOfNull);
}

// Val takes no locale: it skips every blank, tab and newline, even inside the digits, and stops at
// the first character that cannot continue a number, so "12,5" gives 12. For &H and &O literals
// without a type suffix the value is read as 16 bits, so &HFFFF is -1 and &H8000 is -32768.
TEST(Val, ReadsTheNumberAtTheStart) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"7", 7},
      {" 2 45 7", 2457},
      {"12,5", 12},
      {"12.5", 12.5},
      {"x", 0},
      {"", 0},
      {"-3.25kg", -3.25},
      {"\t1\n2", 12},
      {"1e3", 1000},
      {"1e", 1},
      {"1D3", 1000},  // the runtime's D exponent
      {"2e+x", 2},
      {".5", 0.5},
      {"&H10", 16},
      {"&HFFFF", -1},
      {"&O17", 15},
      {"&Hxyz", 0},
      {"+4", 4},
      {"2024-01-31", 2024},
      {"1.2.3", 1.2},
      // A trailing & makes the literal a long: no 16-bit sign.
      {"&HFFFF&", 65535},
      {"&H8000&", 32768},
      {"&O177777&", 65535},
      {"&HFFFF &", 65535},
      {"&HFFFFFFFF&", -1},
      {"&H8000", -32768},
      {"&HFFFF%", -1},
  };
  for (const Case& c : cases) {
    // The text is printed in quotes so that blanks at either end show in a failure.
    EXPECT_DOUBLE_EQ(Val(c.text), c.value) << '"' << c.text << '"';
  }
}

// Past the range of a double, only the large side is an overflow; a number
// too small to hold is 0.
TEST(NumberFromText, BeyondTheRangeOfADouble) {
  struct Case {
    // The Val and CDbl results are compared exactly, so 4.9E-324 must survive as the smallest
    // double rather than becoming 0.
    const char* text;             // with a decimal point: read by Val and, in English, by CDbl
    std::optional<double> value;  // empty: overflow
  };
  const Case cases[] = {
      {"1e-400", 0.0},
      {"-1E-400", 0.0},
      {"0.00001e-320", 0.0},
      {"4.9E-324", 4.9e-324},
      {"1e308", 1e308},
      {"1e309", std::nullopt},
      {"-2E+400", std::nullopt},
      {"100000e304", std::nullopt},
      {"0.0001e-99999999999999999999", 0.0},
      {"123e99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.value) {
      EXPECT_EQ(Val(c.text), *c.value);
      EXPECT_EQ(CDbl(Variant(c.text), en), *c.value);
    } else {
      EXPECT_EQ(ErrorNumberOf([&] { Val(c.text); }), kOverflow);
      EXPECT_EQ(ErrorNumberOf([&] { CDbl(Variant(c.text), en); }), kOverflow);
    }
  }
}

// The locale decides the order of day and month: "1/2/2024" is the 2nd of January in English,
// while "1-2-2024" is the 1st of February in Dutch. The two-digit years 24 and 99 read as 2024 and
// 1999, and a time on its own gives the zero date.
TEST(DateFromText, FollowsTheLocalesOrder) {
  struct Case {
    const char* text;
    const Locale* locale;
    DateTime expected;
  };
  const Case cases[] = {
      {"1-2-2024", &nl, D(2024, 2, 1)},
      {"1-2-2024 9:05:07", &nl, D(2024, 2, 1, 9, 5, 7)},
      {"  31-12-2024  23:59 ", &nl, D(2024, 12, 31, 23, 59)},
      {"1/2/2024", &en, D(2024, 1, 2)},
      {"2/1/2024 9:05:07 PM", &en, D(2024, 2, 1, 21, 5, 7)},
      {"12/31/2024 12:00:01 AM", &en, D(2024, 12, 31, 0, 0, 1)},
      {"2024-02-01", &en, D(2024, 2, 1)},  // year first
      {"1-2-24", &nl, D(2024, 2, 1)},
      {"1-2-99", &nl, D(1999, 2, 1)},
      {"9:05:07", &nl, DateTime::FromSeconds(9 * 3600 + 5 * 60 + 7)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CDate(Variant(c.text), *c.locale), c.expected) << c.text;
  }
  // What the dialog writes back reads as what it showed.
  for (const DateTime t : {D(2024, 2, 1, 9, 5, 7), D(2024, 2, 1), D(2031, 11, 30, 23, 0, 59),
                           D(285, 2, 10), D(100, 1, 1, 0, 0, 1), D(9999, 12, 31, 23, 59, 59)}) {
    EXPECT_EQ(CDate(Variant(CStr(t, nl)), nl), t);
    EXPECT_EQ(CDate(Variant(CStr(t, en)), en), t);
  }
}

TEST(DateFromText, RejectsWhatIsNoDate) {
  // Each text is either an impossible date ("31-2-2024"), out of range, incomplete, mixed in its
  // separators, an hour above 12 with PM, or followed by extra characters.
  for (const char* text : {"", "x", "31-2-2024", "1-13-2024", "1-2", "1-2-2024 25:00", "1-2/2024",
                           "13:00 PM", "1-2-2024 9:05 XM", "1-2-2024x"}) {
    try {
      CDate(Variant(text), nl);
      // Reached only if CDate returned instead of throwing, and it reports which text was
      // accepted.
      ADD_FAILURE() << text;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), kTypeMismatch);
      // The error message must quote the rejected text.
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
  }
}

// In -1.25 the whole part counts days back from the zero date, and the fraction adds 6 hours
// forward within that day, giving the 29th of December 06:00 rather than the 28th at 18:00. CInt
// of the 1st of January 1900 is 2 because day 0 is the 30th of December 1899.
TEST(DateNumbers, NegativeDatesCountTheFractionAwayFromZero) {
  EXPECT_DOUBLE_EQ(DateToDouble(D(1899, 12, 29, 6)), -1.25);
  EXPECT_EQ(DateFromDouble(-1.25), D(1899, 12, 29, 6));
  EXPECT_EQ(DateFromDouble(45323.5), D(2024, 2, 1, 12));
  EXPECT_EQ(CInt(Variant(D(1900, 1, 1)), nl), 2);
}

TEST(Trim, RemovesBlanksOnly) {
  // Only spaces are trimmed; the tabs in the third check stay.
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\ta\t"), "\ta\t");
  EXPECT_EQ(LCase("Noord.DWG"), "noord.dwg");
}

// A valid UTF-8 sequence counts as one character, and every byte of an invalid or cut-short
// sequence counts as one.
TEST(CharacterCount, EveryByteThatIsNoCharacterCountsAsOne) {
  struct Case {
    const char* text;
    std::size_t count;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9t\xC3\xA9", 3},  // été
      {"\xE2\x82\xAC", 1},       // the euro sign
      {"\xF0\x9F\x8C\xB3", 1},   // four bytes, one character
      {"\x80\x80", 2},           // continuations without a start
      {"a\xC3", 2},              // a start without its continuation
      {"\xC3!", 2},              // ... followed by another character
      {"\xE2\x82", 2},           // cut short
      {"\xC0\xAF", 2},           // an overlong slash
      {"\xED\xA0\x80", 3},       // a surrogate
      {"\xF4\x90\x80\x80", 4},   // past the last code point
      {"\xFF", 1},
      // Longer texts are looked at a word at a time.
      {"Dorpsstraat 12", 14},
      {"Dorpsstraat \xC3\xA9\xC3\xA9n", 15},  // één past the first word
      {"\xC3\xA9"
       "abcdefghij",
       11},  // é in the first word
      {"abcdefgh\xFF", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CharacterCount(c.text), c.count);
  }
}

TEST(Quoted, KeepsOnlyTheStartOfALongTextWholeCharactersAtATime) {
  // The text is wrapped in the quote character, single by default, and an inner quote is not
  // doubled.
  EXPECT_EQ(Quoted("O'Neil"), "'O'Neil'");
  EXPECT_EQ(Quoted(std::string(40, 'x')), "'" + std::string(40, 'x') + "'");
  // Past 40 characters only the first 40 are kept, followed by "..." and the full count in
  // brackets.
  EXPECT_EQ(Quoted(std::string(41, 'x')), "'" + std::string(40, 'x') + "...' (41 characters)");
  // The limit counts characters, not bytes: two characters here are three bytes, and the count
  // reported is 3.
  EXPECT_EQ(Quoted("\xC3\xA9t\xC3\xA9", 2, '"'), "\"\xC3\xA9t...\" (3 characters)");
}

}  // namespace
}  // namespace arv::base
