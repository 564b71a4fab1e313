// One element's row of elem and its rows of bomen. Each element draws from a
// stream of its own (seed and number), so a tree's history does not depend
// on how many trees came before it, and the element's current columns are
// taken from its latest rows the way a save of the add-on leaves them.
#include <algorithm>
#include <cmath>

#include "src/base/error.h"
#include "tools/demo/data.h"
#include "tools/demo/model.h"

namespace arv::demo {

namespace {

using base::DateTime;

// Indexed by a cycle unit 1..5, the same index RandomCycle draws and kDueInUnit carries. Each
// entry is the interval string base::DateAdd takes, so `due` can step back one whole period from a
// due date.
constexpr const char* kUnitIntervals[] = {"", "yyyy", "q", "m", "ww", "d"};

// Keeps only the date of `day` and adds the given clock time to it. For example, At(d, 9, 12, 30)
// is 32400 + 720 + 30 = 33150 seconds after the start of d.
DateTime At(DateTime day, int hour, int minute, int second) {
  return DateTime::FromSeconds(day.DateOnly().Seconds() + hour * 3600 + minute * 60 + second);
}

// A negative `days` steps back in time. Earlier and recent() use it that way.
DateTime AddDays(DateTime day, long long days) {
  return base::DateAdd("d", days, day);
}

// A moment of the working day.
DateTime WorkingTime(Random& random, DateTime day) {
  // The hour is drawn from 8..16 inclusive, so the moment falls between 08:00:00 and 16:59:59 on
  // the date of `day`.
  return At(day, random.Between(8, 16), random.Between(0, 59), random.Between(0, 59));
}

int Year(DateTime day) {
  return day.Parts().year;
}

// Builds one element's rows of bomen, oldest first. Callers put the older rows in with Earlier
// before adding the tail with Add. The order matters because rows_ is never sorted afterwards and
// Treat copies its findings from rows_.back().
class History {
 public:
  // Holds a reference to the caller's Random, so every draw here advances the stream MakeRecord
  // keeps using afterwards. The History must not outlive it.
  explicit History(Random& random)
      : random_(random),
        inspectors_(data::Entries(data::kInspectors)),
        organisations_(data::Entries(data::kOrganisations)),
        recommendations_(data::Entries(data::kRecommendations)),
        conditions_(data::Entries(data::kConditions)) {}

  // `count` rows on distinct days before `before`, oldest first; the first
  // is an inspection.
  void Earlier(int count, DateTime before) {
    // When a case's tail already fills all of `rows`, count is zero or negative and nothing is
    // added.
    if (count <= 0) return;
    // The window is at least eight years of days and at least twice `count`, so enough distinct
    // days exist and the rejection loop ends. For example, count 5 gives 2920 and count 2000 gives
    // 4000.
    const long long span = std::max(8LL * 365, 2LL * count);
    std::vector<long long> days;
    // Draws a number of days back between 1 and span and rejects repeats until `count` distinct
    // days exist. Each check scans the days drawn so far.
    while (static_cast<int>(days.size()) < count) {
      const long long back =
          1 + static_cast<long long>(random_.Below(static_cast<std::uint64_t>(span)));
      if (std::find(days.begin(), days.end(), back) == days.end()) days.push_back(back);
    }
    // Sorting in descending order puts the day furthest back first, so the rows come out oldest
    // first.
    std::sort(days.rbegin(), days.rend());
    for (long long back : days) {
      // Only the first row of the whole history is forced to be an inspection. Every later row is
      // an inspection with chance 0.7 and a measure otherwise.
      const bool first = rows_.empty();
      // The day lies `back` days (at least one) before the date of `before`, so every earlier row
      // falls strictly before that date. Urgency 0 lets Add draw the urgency.
      Add(first || random_.Chance(0.7) ? 'C' : 'M',
          WorkingTime(random_, AddDays(before.DateOnly(), -back)), 0);
    }
  }

  // One row; urgency 0 draws one.
  void Add(char type, DateTime datum, int urgency) {
    BomenRow row;
    row.datum = datum;
    row.type = type;
    // A single draw picks the inspector. The same index, taken modulo the organisation count,
    // picks ctype, so a given inspector always comes with the same organisation.
    const int inspector = random_.Below(static_cast<int>(inspectors_.size()));
    row.controleur = inspectors_[inspector];
    row.ctype = organisations_[inspector % organisations_.size()];
    if (type == 'C') {
      // Weighted returns 0..4, so the drawn urgency is 1..5, with urgency 1 at 70 out of 100. A
      // nonzero argument, such as kProblem's value, replaces the draw.
      Inspect(row, urgency != 0 ? urgency : 1 + random_.Weighted({70, 4, 8, 12, 6}));
    } else {
      Treat(row);
    }
    rows_.push_back(row);
  }

  // The && qualifier means taking the rows requires std::move(history). The rows are moved out
  // rather than copied.
  std::vector<BomenRow> Rows() && { return std::move(rows_); }

 private:
  // Fills an inspection's findings from its urgency. The urgency indexes kAdvice, so it must be
  // 1..5.
  void Inspect(BomenRow& row, int urgency) {
    row.urgentie = urgency;
    // Conditions: Goed, Redelijk, Matig, Slecht, Dood.
    if (urgency == 1) {
      // Urgency 1 gets one of the first two conditions. Urgency 2 gets the fifth one time in five.
      // Everything else gets the third or the fourth.
      row.conditie = conditions_[random_.Below(2)];
    } else if (urgency == 2 && random_.Chance(0.2)) {
      row.conditie = conditions_[4];
    } else {
      row.conditie = conditions_[2 + random_.Below(2)];
    }
    // Recommendations: Geen, Begeleidingssnoei, Onderhoudssnoei, Dood hout
    // verwijderen, Kroon opkronen, Nader onderzoek, Vellen.
    static constexpr int kAdvice[6][2] = {{0, 0}, {0, 2}, {6, 3}, {3, 4}, {2, 4}, {5, 5}};
    // Each kAdvice row lists two recommendation indices for one urgency, and one of the two is
    // picked at random. For example, urgency 2 picks index 6 or 3.
    row.aanbev = recommendations_[kAdvice[urgency][random_.Below(2)]];
    row.oorzaak = urgency == 1 ? "" : random_.Pick(data::kCauses);
    // gevaar is 2 with chance 0.7 at urgency 2 and with chance 0.3 at urgency 3; otherwise it is
    // 1.
    row.gevaar = urgency == 2 ? (random_.Chance(0.7) ? 2 : 1)
                              : (urgency == 3 && random_.Chance(0.3) ? 2 : 1);
    row.risico = 1;
    // Picking from these six entries gives risico 1, 2 and 3 the chances 1/6, 2/6 and 3/6 at
    // urgency 2. Urgency 3 gets risico 2 with chance 0.3, and every other urgency keeps 1.
    if (urgency == 2) row.risico = random_.Pick({1, 2, 2, 3, 3, 3});
    if (urgency == 3 && random_.Chance(0.3)) row.risico = 2;
    // Inspections with urgency 1 leave all defect boxes at 0.
    if (urgency == 1) return;
    // Defects: one to three boxes, now and then greyed.
    static constexpr int kTextOf[19] = {0,  -1, -1, -1, -1, -1, -1, 1,  2, -1,
                                        -1, -1, -1, -1, 3,  4,  -1, -1, 5};
    // The number of draws is fixed once, at 1..3. The same box can be drawn twice, so a row may
    // end with fewer marked boxes. The value 2 marks a greyed box and comes with chance 0.1.
    for (int n = random_.Between(1, 3); n > 0; --n) {
      const int box = random_.Below(19);
      row.defects[box] = random_.Chance(0.1) ? 2 : 1;
      // kTextOf maps a box to its slot in defect_texts, with -1 for boxes that have no text
      // column. For example, box 7 fills slot 1 from kDefectTexts[1].
      if (kTextOf[box] >= 0)
        row.defect_texts[kTextOf[box]] = random_.Pick(data::kDefectTexts[kTextOf[box]]);
    }
  }

  // A measure keeps what the last row found, and often solves it.
  void Treat(BomenRow& row) {
    // Without an earlier row, the findings stay at the BomenRow defaults.
    if (!rows_.empty()) {
      const BomenRow& last = rows_.back();
      row.conditie = last.conditie;
      row.urgentie = last.urgentie;
      row.gevaar = last.gevaar;
      row.risico = last.risico;
      row.defects = last.defects;
      row.defect_texts = last.defect_texts;
    }
    row.maatr = random_.Pick(data::kMeasures);
    // With chance 0.6, a measure that follows a row with urgency other than 1 resets the tree to
    // the sound state: urgency, gevaar and risico become 1, the condition becomes the second one,
    // and all defects are cleared.
    if (row.urgentie != 1 && random_.Chance(0.6)) {
      row.urgentie = 1;
      row.gevaar = 1;
      row.risico = 1;
      row.conditie = conditions_[1];
      row.defects = {};
      row.defect_texts = {};
    }
  }

  // The stream is shared with the caller. The four entry lists are read from data once for each
  // History.
  Random& random_;
  std::vector<std::string_view> inspectors_;
  std::vector<std::string_view> organisations_;
  std::vector<std::string_view> recommendations_;
  std::vector<std::string_view> conditions_;
  std::vector<BomenRow> rows_;
};

// A day in the current year, after today where the year has room for it.
DateTime LaterThisYear(Random& random, DateTime today) {
  // From January to November the month is drawn after the current one, so the day falls after
  // today. In December no later month exists, so a month 1..11 is drawn instead. The day is capped
  // at 28 so that every month has it.
  const base::DateParts now = today.Parts();
  if (now.month < 12) {
    const int month = random.Between(now.month + 1, 12);
    return DateTime::FromParts(now.year, month, random.Between(1, 28), 10);
  }
  return DateTime::FromParts(now.year, random.Between(1, 11), random.Between(1, 28), 10);
}

// The inspection period of a tree with nothing special about it.
void RandomCycle(Random& random, ElementRecord& record) {
  // For each unit 1..5, kLow and kHigh give the inclusive range of the cycle length. Index 0 goes
  // unused because unit 0 gets length 0.
  static constexpr int kLow[] = {0, 1, 1, 3, 4, 30};
  static constexpr int kHigh[] = {0, 3, 4, 18, 52, 400};
  // The unit is drawn 0..5, with unit 1 at 55 out of 100. For example, unit 3 then gets a length
  // of 3..18.
  const int unit = random.Weighted({5, 55, 10, 10, 10, 10});
  record.cycle_unit = unit;
  record.cycle_length = unit == 0 ? 0 : random.Between(kLow[unit], kHigh[unit]);
}

// Returns the class of the first bound that `value` does not exceed. A value above all six bounds
// takes classes[6], so `classes` needs at least seven entries. For example, a crown of 7 passes
// the bounds 3 and 6 and stops at index 2.
std::string_view Class(const std::vector<std::string_view>& classes, const double (&bounds)[6],
                       double value) {
  std::size_t i = 0;
  while (i < 6 && value > bounds[i]) ++i;
  return classes[i];
}

}  // namespace

ElementRecord MakeRecord(const Element& element, std::uint64_t seed, DateTime today) {
  // The stream depends only on seed and volgnr. Two elements with the same volgnr would therefore
  // draw the same record.
  Random random = Random(seed).Derive(static_cast<std::uint64_t>(element.volgnr));
  // Dropping the time makes every date below that is based on today start from midnight.
  today = today.DateOnly();
  const int year = Year(today);
  ElementRecord record;

  // Inventory.
  if (element.shrub) {
    record.species = random.Pick(data::ShrubSpecies()).code;
    record.jaar = random.Between(1990, year - 1);
    // Rounds to one decimal; for example, 1.87 becomes 1.9.
    record.hoogte = std::round(random.Between(0.8, 2.5) * 10) / 10;
  } else {
    const auto& species = data::TreeSpecies();
    record.species =
        random.Chance(0.75) ? species[element.street_species].code : random.Pick(species).code;
    // The cap at year - 1 keeps the age at 1 or more, even when the street's planting year is this
    // year or later.
    record.jaar = std::min(
        year - 1, random.Chance(0.85) ? element.street_year : random.Between(1950, year - 1));
    const double age = year - record.jaar;
    const double spread = random.Between(0.8, 1.2);
    // These statics are built on the first call and shared by every later element.
    static const std::vector<std::string_view> crowns = data::Entries(data::kCrownDiameters);
    static const std::vector<std::string_view> girths = data::Entries(data::kGirths);
    static constexpr double kCrownBounds[6] = {3, 6, 9, 12, 15, 18};
    static constexpr double kGirthBounds[6] = {30, 60, 90, 120, 150, 200};
    // For example, age 40 with spread 1.0 gives a crown of 1.5 + 8.8 = 10.3, which is class index
    // 3. It gives a girth of 10 + 88 = 98, also index 3, and a height of 2.5 + 12 = 14.5.
    record.kdiameter = Class(crowns, kCrownBounds, std::min(25.0, 1.5 + age * 0.22) * spread);
    record.b_omtrek = Class(girths, kGirthBounds, (10 + age * 2.2) * spread);
    record.hoogte = std::round(std::min(32.0, 2.5 + age * 0.3) * spread * 10) / 10;
    static const std::vector<std::string_view> inventories = data::Entries(data::kInventories);
    // Weighted returns 0..2, so inventid takes one of the first three entries.
    record.inventid = inventories[random.Weighted({60, 30, 10})];
    RandomCycle(random, record);
  }
  if (random.Chance(0.15)) record.bijzonderh = random.Pick(data::kRemarks);
  record.verplant = random.Weighted({85, 12, 3});

  // The rows of bomen: the tail the case asks for, the rest before it.
  History history(random);
  const Case& c = element.tree_case;
  const int rows = element.rows;
  // Sets the cycle and places the last inspection exactly one period before `next`, with `rows` -
  // 1 older rows before it. The element therefore falls due at `next`.
  const auto due = [&](int unit, int length, DateTime next) {
    record.cycle_unit = unit;
    record.cycle_length = length;
    const DateTime last = base::DateAdd(kUnitIntervals[unit], -length, next);
    history.Earlier(rows - 1, last);
    history.Add('C', last, 0);
  };
  // A moment of the working day, 1..1200 days before today.
  const auto recent = [&] { return WorkingTime(random, AddDays(today, -random.Between(1, 1200))); };
  // Each branch adds exactly `rows` rows as long as `rows` is at least the case's MinimumRows. A
  // branch with a two-row tail passes `rows` - 2 to Earlier.
  switch (c.kind) {
    case CaseKind::kNever:
      // MakeTown gives extra rows only to trees whose minimum is above zero, so `rows` is 0 here.
      break;
    case CaseKind::kRandom: {
      const DateTime last = recent();
      history.Earlier(rows - 1, last);
      // The tail is a measure only with chance 0.25, and only when an earlier row exists.
      // Earlier's first row is always an inspection.
      history.Add(rows > 1 && random.Chance(0.25) ? 'M' : 'C', last, 0);
      break;
    }
    case CaseKind::kInspectedToday:
      // The earlier rows end the day before today at the latest, so today's row stays last.
      history.Earlier(rows - 1, today);
      history.Add('C', At(today, 9, 12, 30), 0);
      break;
    case CaseKind::kMeasureToday:
      history.Earlier(rows - 1, today);
      history.Add('M', At(today, 11, 5, 0), 0);
      break;
    case CaseKind::kBothToday:
      history.Earlier(rows - 2, today);
      history.Add('C', At(today, 8, 40, 15), 0);
      history.Add('M', At(today, 14, 20, 45), 0);
      break;
    case CaseKind::kDueToday:
      // With unit 5 and length 30, the last inspection falls 30 days before today at 10:15, which
      // makes the tree due today.
      due(5, 30, At(today, 10, 15, 0));
      break;
    case CaseKind::kDueInUnit: {
      // About a year in every unit, so the last inspection lies before today.
      static constexpr int kYearIn[] = {0, 1, 4, 12, 52, 365};
      // For example, unit 3 with length 12 puts the last inspection 12 months before the due day.
      due(c.value, kYearIn[c.value], LaterThisYear(random, today));
      break;
    }
    case CaseKind::kDueInMonth:
      // The yearly cycle of 1..3 years puts the last inspection that many years before a day in
      // month c.value of this year.
      due(1, random.Between(1, 3), DateTime::FromParts(year, c.value, random.Between(1, 28), 11));
      break;
    case CaseKind::kDueInYear:
      // The length is c.value + 1 years, so the last inspection always falls in the year before
      // this one. For example, value 2 is due in year + 2 and was last inspected in year - 1.
      due(1, c.value + 1, DateTime::FromParts(year + c.value, random.Between(1, 12), 15, 9, 30));
      break;
    case CaseKind::kProblem: {
      const DateTime last = WorkingTime(random, AddDays(today, -random.Between(10, 200)));
      history.Earlier(rows - 1, last);
      // c.value, 2..5, becomes the urgency of the latest inspection.
      history.Add('C', last, c.value);
      break;
    }
    case CaseKind::kNoLength:
    case CaseKind::kNoUnit: {
      const DateTime last = recent();
      history.Earlier(rows - 1, last);
      history.Add('C', last, 0);
      // These two lines overwrite whatever RandomCycle drew. kNoLength gets length 0 with unit 1,
      // and kNoUnit gets length 2 with unit 0.
      record.cycle_length = c.kind == CaseKind::kNoLength ? 0 : 2;
      record.cycle_unit = c.kind == CaseKind::kNoLength ? 1 : 0;
      break;
    }
    case CaseKind::kOverdue:
      // The due day lies 700..1100 days back on a yearly cycle, so the last inspection lies about
      // one year before that.
      due(1, 1, WorkingTime(random, AddDays(today, -random.Between(700, 1100))));
      break;
    case CaseKind::kMeasureLast: {
      const DateTime last = recent();
      history.Earlier(rows - 1, last);
      history.Add('M', last, 0);
      break;
    }
  }
  record.rows = std::move(history).Rows();

  // The element's current columns, as the last save left them.
  record.mutuser = "beheer";
  // These are the values for an element with no rows. Each row in the loop below replaces them.
  record.mutdatum = At(AddDays(today, -random.Between(30, 1500)), 12, 0, 0);
  // Walking the rows oldest first leaves every column at the latest row's value. lastcontr and
  // lastmaatr each keep the latest row of their type.
  for (const BomenRow& row : record.rows) {
    (row.type == 'C' ? record.lastcontr : record.lastmaatr) = row.datum;
    record.laststatus = row.datum;
    record.conditie = row.conditie;
    record.urgentie = row.urgentie;
    record.gevaar = row.gevaar;
    record.risico = row.risico;
    record.mutuser = row.controleur;
    record.mutdatum = row.datum;
  }
  // Checks that the case produced exactly `rows` rows. Earlier adds nothing for a negative count,
  // so a `rows` below the case's minimum shows up here.
  if (static_cast<int>(record.rows.size()) != rows) {
    throw base::Error("internal: element " + std::to_string(element.volgnr) + " has " +
                      std::to_string(record.rows.size()) + " rows instead of " +
                      std::to_string(rows));
  }
  return record;
}

}  // namespace arv::demo
