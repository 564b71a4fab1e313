// Which trees a presentation word selects: the kind of selection, the period
// the planning words look at, and the one query text that fetches the rows.
// Pure functions of the word, the moment of the call and the configuration.
#pragma once

#include <string>
#include <string_view>

#include "src/base/datetime.h"

namespace arv::presentation {

inline constexpr char kDateProblemen[] = "DateProblemen";

enum class Selects {
  kAll,             // "AlleBomen"
  kInspectedToday,  // "DateVandaagGeContr"
  kProblems,        // "DateProblemen", coloured by urgency
  kMeasureToday,    // "DateVandaagMaatregel"
  kPeriod,          // "DateVandaagGepland", the months, the years ahead
  kUnknown,         // any other word
};

// From `start` to `end`, the first moment after the period. A row is drawn
// when the tree's next inspection falls before `end`; overdue trees are
// drawn in every period, so the start only describes the period.
struct Period {
  base::DateTime start;
  base::DateTime end;
  bool operator==(const Period&) const = default;
};

struct PresentationMode {
  Selects selects = Selects::kUnknown;
  // The period of a planning word; an unknown word keeps the zero dates,
  // before which no tree is due.
  Period period;

  // The planning words and an unknown word select by the inspection period
  // and test every row against the period.
  bool TestsPeriod() const { return selects == Selects::kPeriod || selects == Selects::kUnknown; }
};

// The word compared exactly; `now` gives today and the year.
PresentationMode ModeOf(std::string_view word, base::DateTime now);

// The query of a mode: select list, from part and where part, with the
// element filter in which every "code" has become "e.code".
std::string SelectionQuery(const PresentationMode& mode, std::string_view kaart,
                           std::string_view elem_filter, base::DateTime now);

}  // namespace arv::presentation
