/*
 * Tests DateTime from src/base/datetime.h: the zero date and the split into days and seconds,
 * rejection of impossible parts, DateAdd by calendar interval up to the edges of the years 100 to
 * 9999, FormatDate patterns and ParseYearFirst in its kStored and kWritten forms. Table-driven
 * tests use SCOPED_TRACE to name their inputs. DateAddTest is parameterised over AddCase, and each
 * instance is named after its interval and index.
 */
#include "src/base/datetime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "src/base/error.h"

namespace arv::base {
namespace {

// FromParts throws Error for parts that name no existing moment, as RejectsImpossibleParts checks.
DateTime D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return DateTime::FromParts(y, mo, d, h, mi, s);
}

TEST(DateTime, ZeroDateIsThe30thOfDecember1899) {
  const DateParts p = DateTime().Parts();
  EXPECT_EQ(p.year, 1899);
  EXPECT_EQ(p.month, 12);
  EXPECT_EQ(p.day, 30);
  EXPECT_EQ(p.hour + p.minute + p.second, 0);
  // Days and SecondsOfDay split a moment into a signed day number and a non-negative time of day:
  // the 29th of December 1899 at 06:00 is day -1 plus 21600 seconds.
  EXPECT_EQ(D(1899, 12, 31).Days(), 1);
  EXPECT_EQ(D(1899, 12, 29, 6).Days(), -1);
  EXPECT_EQ(D(1899, 12, 29, 6).SecondsOfDay(), 6 * 3600);
}

TEST(DateTime, RejectsImpossibleParts) {
  struct Case {
    int year, month, day, hour;
    bool exists;
  };
  // Years below 100 are rejected. 1900 is a century year not divisible by 400, so it has no 29th
  // of February, while 2000 has one.
  const Case cases[] = {
      {2023, 2, 29, 0, false}, {2024, 13, 1, 0, false}, {2024, 1, 1, 24, false},
      {99, 1, 1, 0, false},    {2024, 2, 29, 0, true},  {2000, 2, 29, 0, true},
      {1900, 2, 29, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day) + " " + std::to_string(c.hour));
    if (c.exists) {
      EXPECT_NO_THROW(D(c.year, c.month, c.day, c.hour));
    } else {
      EXPECT_THROW(D(c.year, c.month, c.day, c.hour), Error);
    }
  }
}

struct AddCase {
  const char* interval;
  int amount;
  DateTime from;
  DateTime expected;
};

class DateAddTest : public testing::TestWithParam<AddCase> {};

TEST_P(DateAddTest, AddsByTheCalendar) {
  const AddCase& c = GetParam();
  // On failure, the actual result is printed next to the inputs so the wrong date can be seen.
  EXPECT_EQ(DateAdd(c.interval, c.amount, c.from), c.expected)
      << c.interval << " " << c.amount << " -> "
      << FormatDate(DateAdd(c.interval, c.amount, c.from), "yyyy-mm-dd hh:nn:ss");
}

// Adding months keeps the day number unless the target month is shorter, in which case the day
// becomes that month's last day: the 31st of January plus one month is the 29th of February in
// 2024 and the 28th in 2023. The time of day is kept unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateAddTest,
    testing::Values(AddCase{"m", 1, D(2024, 1, 31, 14), D(2024, 2, 29, 14)},  // leap year month end
                    AddCase{"m", 1, D(2023, 1, 31), D(2023, 2, 28)},  // common year month end
                    AddCase{"q", 1, D(2024, 1, 31), D(2024, 4, 30)},  // quarter = 3 months
                    AddCase{"yyyy", 1, D(2024, 2, 29, 9, 5, 7), D(2025, 2, 28, 9, 5, 7)},
                    AddCase{"yyyy", -4, D(2024, 2, 29), D(2020, 2, 29)},
                    AddCase{"m", -1, D(2024, 3, 31), D(2024, 2, 29)},  // negative amounts go back
                    AddCase{"m", -13, D(2024, 1, 15), D(2022, 12, 15)},
                    AddCase{"m", 11, D(2024, 2, 10), D(2025, 1, 10)},
                    AddCase{"ww", 2, D(2024, 12, 25, 8), D(2025, 1, 8, 8)},
                    AddCase{"d", -1, D(2024, 3, 1), D(2024, 2, 29)},
                    AddCase{"d", 366, D(2024, 1, 1, 23, 59, 59), D(2025, 1, 1, 23, 59, 59)}),
    [](const testing::TestParamInfo<AddCase>& param_info) {
      // The names look like "m_0"; the index keeps the several cases with the same interval apart.
      return std::string(param_info.param.interval) + "_" + std::to_string(param_info.index);
    });

TEST(DateAdd, UnknownIntervalAndLeavingTheRangeAreErrors) {
  // The error number is checked only for the range case below; an unknown interval need only throw
  // Error.
  EXPECT_THROW(DateAdd("x", 1, D(2024, 1, 1)), Error);
  try {
    DateAdd("yyyy", 1, D(9999, 6, 1));
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), kOverflow);
  }
}

// However far an amount reaches, the result is either a date of the years
// 100 to 9999 or the overflow error: never a date the arithmetic wrapped into.
TEST(DateAdd, AmountsBeyondTheCalendarAreAnOverflow) {
  // int64 extremes make sure no multiplication or sum wraps back into the calendar; for example,
  // kMax / 12 + 1 years is more months than an int64 can count.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const DateTime from = D(2024, 2, 29, 12);
  struct Case {
    const char* interval;
    std::int64_t amount;
  };
  const Case cases[] = {
      {"yyyy", 7976},
      {"yyyy", -1925},
      {"yyyy", kMax},
      {"yyyy", kMin},
      {"yyyy", kMax / 12 + 1},
      {"q", kMax / 3 + 7},
      {"q", kMin},
      {"m", kMax},
      {"m", kMin},
      {"m", 768614336404564650},
      {"ww", kMax},
      {"ww", kMin / 7},
      {"ww", 15250284452471},
      {"d", kMax},
      {"d", kMin},
      {"d", 106751991167301},  // * 86400 wraps near 2099
      {"y", kMax / 2},
      {"w", kMin / 3},
      {"h", kMax},
      {"h", kMin},
      {"n", kMax},
      {"n", kMin},
      {"s", kMax},
      {"s", kMin},
      {"d", 2916000},
      {"s", -700000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interval) + " " + std::to_string(c.amount));
    try {
      const DateTime result = DateAdd(c.interval, c.amount, from);
      ADD_FAILURE() << FormatDate(result, "yyyy-mm-dd hh:nn:ss");
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), kOverflow);
    }
  }
  // The first and the last second of the calendar are still reached.
  EXPECT_EQ(DateAdd("yyyy", -1924, from), D(100, 2, 28, 12));  // 100 is no leap year
  EXPECT_EQ(DateAdd("s", 1, D(9999, 12, 31, 23, 59, 58)), D(9999, 12, 31, 23, 59, 59));
  EXPECT_EQ(DateAdd("d", -1, D(100, 1, 2)), D(100, 1, 1));
  EXPECT_THROW(DateAdd("s", 1, D(9999, 12, 31, 23, 59, 59)), Error);
  EXPECT_THROW(DateAdd("s", -1, D(100, 1, 1)), Error);
  // FromSeconds enforces the same range as DateAdd.
  EXPECT_THROW(DateTime::FromSeconds(kMax), Error);
  EXPECT_THROW(DateTime::FromSeconds(kMin), Error);
}

TEST(FormatDate, FixedPatterns) {
  const DateTime t = D(2024, 2, 1, 9, 5, 7);
  EXPECT_EQ(FormatDate(t, "yyyymmdd"), "20240201");
  EXPECT_EQ(FormatDate(t, "yyyymmddhhmmss"), "20240201090507");
  EXPECT_EQ(FormatDate(t, "yyyy-mm-dd"), "2024-02-01");
  // Together with the next check, this shows the zero date formats as 1899-12-30 00:00:00.
  EXPECT_EQ(FormatDate(t, "hh:mm:ss"), "09:05:07");  // mm after hh is minutes
  EXPECT_EQ(FormatDate(DateTime(), "yyyymmddhhmmss"), "18991230000000");
}

// kStored accepts only zero-padded yyyy-mm-dd, optionally followed by a space or T and hh:mm[:ss]
// with a fraction that is dropped, and nothing after it. kWritten also accepts unpadded parts, /
// and . as separators, a comma, an hour on its own and am/pm in either case. has_time is true
// whenever a time is written, even 00:00:00.
TEST(ParseYearFirst, StoredTextsAndWrittenLiterals) {
  using Form = YearFirstForm;
  struct Case {
    const char* text;
    Form form;
    std::optional<DateTime> value;
    bool has_time = false;
  };
  const Case cases[] = {
      {"2024-02-01 09:05:07", Form::kStored, D(2024, 2, 1, 9, 5, 7), true},
      {"2024-02-01T09:05:07.250", Form::kStored, D(2024, 2, 1, 9, 5, 7), true},
      {"2024-02-01 09:05", Form::kStored, D(2024, 2, 1, 9, 5), true},
      {"2024-02-01 00:00:00", Form::kStored, D(2024, 2, 1), true},
      {"2024-02-01", Form::kStored, D(2024, 2, 1)},
      {"2024-02-30", Form::kStored, std::nullopt},
      {"2024-02-29 23:59:59", Form::kStored, D(2024, 2, 29, 23, 59, 59), true},
      {"2024-02-01 24:00:00", Form::kStored, std::nullopt},
      {"2024-02-01 09:05:60", Form::kStored, std::nullopt},
      {"2024-02-01 09:05:0x", Form::kStored, std::nullopt},
      {"2024-02-01 09-05-07", Form::kStored, std::nullopt},
      {"2023-02-29", Form::kStored, std::nullopt},
      {"0099-12-31", Form::kStored, std::nullopt},
      {"2024-02-01 09", Form::kStored, std::nullopt},
      {"2024-2-1", Form::kStored, std::nullopt},
      {"2024/02/01", Form::kStored, std::nullopt},
      {"1-2-2024", Form::kStored, std::nullopt},
      {"2024-02-01 09:05:07x", Form::kStored, std::nullopt},
      {"2024-02-01 ", Form::kStored, std::nullopt},
      {"", Form::kStored, std::nullopt},
      {"2024-2-1", Form::kWritten, D(2024, 2, 1)},
      {"2024/02/01 10", Form::kWritten, D(2024, 2, 1, 10), true},
      {"2024.02.01, 10:30 PM", Form::kWritten, D(2024, 2, 1, 22, 30), true},
      {"2024-02-01T12:00:01am", Form::kWritten, D(2024, 2, 1, 0, 0, 1), true},
      {"2024-02-01 13:00 PM", Form::kWritten, std::nullopt},
      {"2024-13-01", Form::kWritten, std::nullopt},
      {"2024-02-01 10:", Form::kWritten, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<YearFirstDate> date = ParseYearFirst(c.text, c.form);
    // ASSERT ends the whole test at the first mismatch, so the cases after it are not run;
    // `continue` skips the value checks for texts that are expected to be rejected.
    ASSERT_EQ(date.has_value(), c.value.has_value());
    if (!date) continue;
    EXPECT_EQ(date->value, *c.value);
    EXPECT_EQ(date->has_time, c.has_time);
  }
}

}  // namespace
}  // namespace arv::base
