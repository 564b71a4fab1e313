/*
 * Checks NextControleDate, which adds length periods of a unit to the last check date and keeps
 * its time of day. As the cases show, units 1 to 5 step by years, quarters, months, weeks and
 * days. A zero length or unit 0 gives the default DateTime, and a result beyond either end of the
 * calendar gives no date. Neither case shows a message; only an unknown unit reports to the UI.
 */
#include "src/startup/planning.h"

#include <gtest/gtest.h>

#include "tests/doubles/scripted_ui.h"

namespace arv::startup {
namespace {

TEST(NextControleDate, AddsCalendarPeriods) {
  const auto jan31 = base::DateTime::FromParts(2024, 1, 31, 14, 5, 0);
  const auto last_day = base::DateTime::FromParts(9999, 12, 31, 10, 0, 0);
  struct Case {
    std::int16_t length, unit;
    base::DateTime last;
    std::optional<base::DateTime> next;
  };
  // One month from January 31 lands on the last day of February, the 29th in 2024. A quarter lands
  // on April 30 and two weeks on February 14. Length -1 goes a year back, and -2000 years runs off
  // the start of the calendar.
  const Case cases[] = {
      {1, 3, jan31, base::DateTime::FromParts(2024, 2, 29, 14, 5, 0)},  // month, leap day
      {1, 2, jan31, base::DateTime::FromParts(2024, 4, 30, 14, 5, 0)},  // quarter
      {2, 4, jan31, base::DateTime::FromParts(2024, 2, 14, 14, 5, 0)},  // weeks
      {-1, 1, jan31, base::DateTime::FromParts(2023, 1, 31, 14, 5, 0)},  // a year back
      {3, 5, jan31, base::DateTime::FromParts(2024, 2, 3, 14, 5, 0)},  // days
      {0, 1, jan31, base::DateTime()},
      {1, 0, jan31, base::DateTime()},
      // Beyond either end of the calendar no date is planned.
      {1, 5, last_day, std::nullopt},
      {1, 1, last_day, std::nullopt},
      {-2000, 1, jan31, std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh UI per case, so the empty log shows that no case, not even an out-of-range one,
    // displays a message.
    doubles::ScriptedUi ui;
    EXPECT_EQ(NextControleDate(c.length, c.unit, c.last, ui), c.next)
        << c.length << " of unit " << c.unit;
    EXPECT_TRUE(ui.log.empty());
  }
}

TEST(NextControleDate, AnUnknownUnitIsReportedAndPlansTheZeroDate) {
  doubles::ScriptedUi ui;
  const auto jan31 = base::DateTime::FromParts(2024, 1, 31, 14, 5, 0);
  // Unit 6 is unknown: unlike unit 0 it shows a message, yet it still returns the zero date rather
  // than no date.
  EXPECT_EQ(NextControleDate(1, 6, jan31, ui), base::DateTime());
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Controle periode onbekend"});
}

}  // namespace
}  // namespace arv::startup
