/*
 * Turns a presentation word into a selection mode with its period, and builds the one SQL text
 * that fetches the element rows for that mode. ModeOf tests the fixed words first, then the month
 * words, then the year words; any other word is kUnknown with zero dates. SelectionQuery starts
 * from the handle and code of the elements on the drawing, and each mode adds its join, columns
 * and date test.
 */
#include "src/presentation/selection.h"

#include <cstdint>

#include "src/schema/sql_text.h"

namespace arv::presentation {

namespace {

struct MonthWord {
  std::string_view word;
  int month;
};

constexpr MonthWord kMonths[] = {
    {"DateJan", 1},  {"DateFebr", 2}, {"DateMaart", 3}, {"DateApr", 4},
    {"DateMei", 5},  {"DateJuni", 6}, {"DateJuli", 7},  {"DateAug", 8},
    {"DateSept", 9}, {"DateOkt", 10}, {"DateNov", 11},  {"DateDec", 12},
};

constexpr std::string_view kYears[] = {"DateYear1", "DateYear2", "DateYear3", "DateYear4"};

base::DateTime FirstOf(int year, int month) {
  return base::DateTime::FromParts(year, month, 1);
}

PresentationMode Planning(Period period) {
  return PresentationMode{Selects::kPeriod, period};
}

// Plain text replacement: also inside longer words, as the filters of the
// main application have always been adjusted.
std::string Qualified(std::string_view filter) {
  std::string out;
  for (std::size_t at = 0; at < filter.size();) {
    // A match of four letters is replaced and skipped whole, so "code>5" becomes "e.code>5" and
    // the inserted "e.code" is never scanned again.
    if (filter.substr(at, 4) == "code") {
      out += "e.code";
      at += 4;
    } else {
      out += filter[at++];
    }
  }
  return out;
}

}  // namespace

PresentationMode ModeOf(std::string_view word, base::DateTime now) {
  if (word == "AlleBomen") return {Selects::kAll, {}};
  if (word == "DateVandaagGeContr") return {Selects::kInspectedToday, {}};
  if (word == kDateProblemen) return {Selects::kProblems, {}};
  if (word == "DateVandaagMaatregel") return {Selects::kMeasureToday, {}};

  const base::DateTime today = now.DateOnly();
  // Today's midnight up to tomorrow's: one day.
  if (word == "DateVandaagGepland") return Planning({today, base::DateAdd("d", 1, today)});

  const auto year = static_cast<std::int16_t>(now.Parts().year);
  for (const MonthWord& m : kMonths) {
    if (word != m.word) continue;
    // December ends at the first of next January, so "DateDec" in 2024 gives 2024-12-01 up to
    // 2025-01-01.
    const base::DateTime end = m.month == 12 ? FirstOf(year + 1, 1) : FirstOf(year, m.month + 1);
    return Planning({FirstOf(year, m.month), end});
  }
  for (int ahead = 1; ahead <= 4; ++ahead) {
    if (word == kYears[ahead - 1]) {
      // The words count years from the current one: "DateYear2" in 2024 gives 2026-01-01 up to
      // 2027-01-01.
      return Planning({FirstOf(year + ahead, 1), FirstOf(year + ahead + 1, 1)});
    }
  }
  return {Selects::kUnknown, {}};
}

std::string SelectionQuery(const PresentationMode& mode, std::string_view kaart,
                           std::string_view elem_filter, base::DateTime now) {
  std::string select = "select e.handle,e.code";
  std::string from = " from elem as e";
  std::string where = " where  e.kaart=" + schema::Quote(kaart) + " and " + Qualified(elem_filter);
  // Today as quoted yyyymmdd text, the form the dtoc tests below compare against.
  const std::string today = schema::Quote(base::FormatDate(now, "yyyymmdd"));

  switch (mode.selects) {
    case Selects::kAll:
      break;
    case Selects::kInspectedToday:
      from += " join bomen as b on e.volgnr = b.code and e.lastcontr = b.datum";
      where += " and dtoc(e.lastcontr, 1) = " + today;
      break;
    case Selects::kProblems:
      select += ",e.urgentie";
      from += " left join bomen as b on e.volgnr = b.code and e.laststatus = b.datum";
      break;
    case Selects::kMeasureToday:
      from += " join bomen as b on e.volgnr = b.code and e.lastmaatr = b.datum";
      where += " and dtoc(e.lastmaatr, 1) = " + today;
      break;
    case Selects::kPeriod:
    case Selects::kUnknown:
      // These three columns are what IsDue reads; rows without a last inspection or with a zero
      // cycle are left out here already.
      select += ",e.lastcontr,e.cycle_length,e.cycle_unit";
      where += " and not empty(e.lastcontr) and e.cycle_length > 0 and e.cycle_unit > 0";
      break;
  }
  return select + from + where;
}

}  // namespace arv::presentation
