// The query text and the period of every kind of presentation word, the
// status colours and the progress counter.
#include "src/presentation/selection.h"

#include <gtest/gtest.h>

#include "src/presentation/show_all_bomen.h"

namespace arv::presentation {
namespace {

using base::DateTime;

// A function, not a global: the calendar's own tables may not be ready when
// this file's globals are made.
DateTime NinthOfMarch() {
  // Ten o'clock on 9 March 2024 is "now" for every query case, and the today words embed its date
  // as '20240309' in their dtoc comparison.
  return DateTime::FromParts(2024, 3, 9, 10, 0, 0);
}

// The word picks the mode through ModeOf; kaart and filter are the map and the element filter;
// query is the whole expected text, including the double space after where.
struct QueryCase {
  const char* name;
  const char* word;
  const char* kaart;
  const char* filter;
  std::string query;
};

class QueryTextTest : public testing::TestWithParam<QueryCase> {};

TEST_P(QueryTextTest, IsBuiltFromItsThreeParts) {
  const QueryCase& c = GetParam();
  // The same instant goes to ModeOf and to SelectionQuery, so the mode's kind and the date literal
  // come from one moment.
  EXPECT_EQ(SelectionQuery(ModeOf(c.word, NinthOfMarch()), c.kaart, c.filter, NinthOfMarch()),
            c.query);
}

// The planning words and unknown words share this head and tail: they fetch the last inspection
// and cycle columns, and keep only rows with a last inspection and a positive cycle length and
// unit.
const std::string kPeriodSelect =
    "select e.handle,e.code,e.lastcontr,e.cycle_length,e.cycle_unit from elem as e";
const std::string kPeriodConditions =
    " and not empty(e.lastcontr) and e.cycle_length > 0 and e.cycle_unit > 0";
// The filter is written here with a bare code, and each expected query shows it as e.code.
constexpr char kRange[] = "between(code,100,199)";

INSTANTIATE_TEST_SUITE_P(
    Words, QueryTextTest,
    testing::Values(
        QueryCase{"AlleBomen", "AlleBomen", "7", kRange,
                  "select e.handle,e.code from elem as e where  e.kaart='7' and "
                  "between(e.code,100,199)"},
        QueryCase{"DateVandaagGeContr", "DateVandaagGeContr", "7", kRange,
                  "select e.handle,e.code from elem as e join bomen as b on e.volgnr = b.code and "
                  "e.lastcontr = b.datum where  e.kaart='7' and between(e.code,100,199) and "
                  "dtoc(e.lastcontr, 1) = '20240309'"},
        QueryCase{"DateProblemen", "DateProblemen", "7", kRange,
                  "select e.handle,e.code,e.urgentie from elem as e left join bomen as b on "
                  "e.volgnr = b.code and e.laststatus = b.datum where  e.kaart='7' and "
                  "between(e.code,100,199)"},
        QueryCase{"DateVandaagMaatregel", "DateVandaagMaatregel", "7", kRange,
                  "select e.handle,e.code from elem as e join bomen as b on e.volgnr = b.code and "
                  "e.lastmaatr = b.datum where  e.kaart='7' and between(e.code,100,199) and "
                  "dtoc(e.lastmaatr, 1) = '20240309'"},
        QueryCase{
            "DateVandaagGepland", "DateVandaagGepland", "7", kRange,
            kPeriodSelect + " where  e.kaart='7' and between(e.code,100,199)" + kPeriodConditions},
        QueryCase{"DateYear2", "DateYear2", "12", "code = 150",
                  kPeriodSelect + " where  e.kaart='12' and e.code = 150" + kPeriodConditions},
        // An unknown word selects as a planning word does.
        QueryCase{
            "UnknownWord", "datemaart", "7", kRange,
            kPeriodSelect + " where  e.kaart='7' and between(e.code,100,199)" + kPeriodConditions},
        // Every lower-case "code", inside longer words and literals too;
        // "Code" stays.
        QueryCase{"EveryCodeQualified", "AlleBomen", "7",
                  "inlist(code,150,151) and objcode > 0 and Code # 'code'",
                  "select e.handle,e.code from elem as e where  e.kaart='7' and "
                  "inlist(e.code,150,151) and obje.code > 0 and Code # 'e.code'"},
        // The map number stays inside its literal.
        QueryCase{"MapNumberQuoted", "AlleBomen", "7'b", kRange,
                  "select e.handle,e.code from elem as e where  e.kaart='7''b' and "
                  "between(e.code,100,199)"}),
    [](const testing::TestParamInfo<QueryCase>& param_info) { return param_info.param.name; });

// tests_period defaults to false; the cases set it for the period words and also for the unknown
// ones, whose period stays empty.
struct ModeCase {
  const char* word;
  DateTime now;
  Selects selects;
  Period period;
  bool tests_period = false;
};

TEST(PresentationModeTest, KindAndPeriodPerWord) {
  const auto day = [](int y, int m, int d) { return DateTime::FromParts(y, m, d); };
  // At one second before the new year, the day's period still ends at the next midnight, 1 January
  // 2025, across the year boundary.
  const DateTime new_years_eve = DateTime::FromParts(2024, 12, 31, 23, 59, 59);
  // Each period is a start and an end, the end being the first moment after it: DateJan runs from
  // 1 January to 1 February, DateYear1 covers 2025 and DateYear4 covers 2028; DateDec gives
  // December, but DateDEC is unknown.
  const ModeCase cases[] = {
      {"AlleBomen", NinthOfMarch(), Selects::kAll, {}},
      {"DateVandaagGeContr", NinthOfMarch(), Selects::kInspectedToday, {}},
      {"DateProblemen", NinthOfMarch(), Selects::kProblems, {}},
      {"DateVandaagMaatregel", NinthOfMarch(), Selects::kMeasureToday, {}},
      {"DateVandaagGepland",
       NinthOfMarch(),
       Selects::kPeriod,
       {day(2024, 3, 9), day(2024, 3, 10)},
       true},
      {"DateVandaagGepland",
       new_years_eve,
       Selects::kPeriod,
       {day(2024, 12, 31), day(2025, 1, 1)},
       true},
      {"DateJan", NinthOfMarch(), Selects::kPeriod, {day(2024, 1, 1), day(2024, 2, 1)}, true},
      {"DateFebr", NinthOfMarch(), Selects::kPeriod, {day(2024, 2, 1), day(2024, 3, 1)}, true},
      {"DateDec", NinthOfMarch(), Selects::kPeriod, {day(2024, 12, 1), day(2025, 1, 1)}, true},
      {"DateYear1", NinthOfMarch(), Selects::kPeriod, {day(2025, 1, 1), day(2026, 1, 1)}, true},
      {"DateYear4", NinthOfMarch(), Selects::kPeriod, {day(2028, 1, 1), day(2029, 1, 1)}, true},
      // Nothing is due before the zero date.
      {"DateDEC", NinthOfMarch(), Selects::kUnknown, {}, true},
      {"DateYear5", NinthOfMarch(), Selects::kUnknown, {}, true},
      {"", NinthOfMarch(), Selects::kUnknown, {}, true},
  };
  for (const ModeCase& c : cases) {
    const PresentationMode mode = ModeOf(c.word, c.now);
    // Each check carries the word, because DateVandaagGepland appears twice with different nows.
    EXPECT_EQ(mode.selects, c.selects) << c.word;
    EXPECT_EQ(mode.period, c.period) << c.word;
    EXPECT_EQ(mode.TestsPeriod(), c.tests_period) << c.word;
  }
}

TEST(StatusColorTest, EachCodeItsVariableAnyOtherColourZero) {
  // Distinct values 11 to 17 show which of the seven slots each status code reads: code 0 reads
  // the first and code 6 the last.
  const startup::StatusColors colors{11, 12, 13, 14, 15, 16, 17};
  // Codes 7 and 9, negative codes and the largest 16-bit value fall outside 0 to 6 and give colour
  // 0.
  const std::pair<std::int16_t, int> cases[] = {
      {0, 11}, {1, 12}, {2, 13}, {3, 14}, {4, 15},    {5, 16},
      {6, 17}, {7, 0},  {9, 0},  {-1, 0}, {32767, 0},
  };
  for (const auto& [code, colour] : cases) EXPECT_EQ(StatusColor(colors, code), colour) << code;
}

TEST(ProgressCounterTest, ADotEveryTenTreesUntilTheCountStopsAt32767) {
  ProgressCounter counter;
  std::vector<int> dots;
  // The loop runs past 32767 so that the stop shows: a dot comes on every tenth step, and 32767
  // steps allow 3276 dots, the last at 32760, with none from 32770 on.
  for (int tree = 1; tree <= 40000; ++tree) {
    if (counter.Step()) dots.push_back(tree);
  }
  ASSERT_EQ(dots.size(), 3276u);
  EXPECT_EQ(dots.front(), 10);
  EXPECT_EQ(dots[1], 20);
  EXPECT_EQ(dots.back(), 32760);
}

}  // namespace
}  // namespace arv::presentation
