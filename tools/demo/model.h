// The demo installation in memory, before it is written: the map's shapes in
// handle order and the elements placed on it (town.cpp), and for each
// element its row of elem and its rows of bomen (history.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/datetime.h"
#include "tools/demo/demo.h"
#include "tools/demo/random.h"

namespace arv::demo {

struct Point {
  double x = 0;
  double y = 0;
};

enum class ShapeKind { kLine, kPolyline, kText, kInsert };

struct Shape {
  ShapeKind kind = ShapeKind::kLine;
  std::uint64_t handle = 0;
  const char* layer = "0";
  std::vector<Point> points;   // a line's two ends, a polyline's vertices, or one point
  std::vector<double> bulges;  // a polyline's, one a vertex, or none
  bool closed = false;
  std::string text;  // a text's text (UTF-8) or an insert's block
  double height = 0;
  double rotation = 0;  // degrees
};

// What a tree shows: the fixed cases each have one tree of their own.
enum class CaseKind {
  kRandom,
  kNever,           // no row in bomen
  kInspectedToday,  // the latest row an inspection of today
  kMeasureToday,    // the latest row a measure of today
  kBothToday,       // an inspection and then a measure today
  kDueToday,        // next inspection today, in days
  kDueInUnit,       // due this year; value: the period's unit 1..5
  kDueInMonth,      // due in a month of this year; value: 1..12
  kDueInYear,       // due in a later year; value: 1..4 years on
  kProblem,         // latest inspection with urgency value 2..5
  kNoLength,        // period length 0
  kNoUnit,          // period unit 0
  kOverdue,         // next inspection years ago
  kMeasureLast,     // the latest row a measure of an earlier day
};

struct Case {
  CaseKind kind = CaseKind::kRandom;
  int value = 0;
};

std::vector<Case> FixedCases();
// The rows of bomen a case needs at least.
int MinimumRows(const Case& c);

struct Element {
  std::uint64_t handle = 0;
  const char* kaart = kMapNumber;
  long long volgnr = 0;
  int code = 0;
  int wijk = 0;
  int objec = 0;
  std::string location;
  bool shrub = false;
  int street_species = 0;  // index into the tree species
  int street_year = 0;     // planting year of the street
  Case tree_case;
  int rows = 0;  // rows of bomen
};

struct Town {
  std::vector<Shape> shapes;      // model space, in handle order
  std::vector<Element> elements;  // trees and shrubs of the map, then trees of the other map
  Point min;
  Point max;
  std::uint64_t handle_seed = 0;  // the next free handle
};

// Lays out the town for `trees` trees and their `rows` rows of bomen.
Town MakeTown(Random& random, long long trees, long long rows);

// One row of bomen.
struct BomenRow {
  base::DateTime datum;
  char type = 'C';
  std::string_view controleur;
  std::string_view ctype;
  std::string_view aanbev;
  std::string_view oorzaak;
  std::string_view maatr;
  std::string_view conditie;
  int urgentie = 0;
  int gevaar = 0;
  int risico = 0;
  // ck1-ck7, ck9, cs1-cs7, cw1, cw2, cw3, cw5: 0, 1 or 2.
  std::array<int, 19> defects{};
  // cktxt1, cktxt9, cstxt1, cstxt7, cwtxt1, cwtxt5.
  std::array<std::string_view, 6> defect_texts{};
};

// The columns of elem that follow from the element's history and chance.
struct ElementRecord {
  std::string_view species;
  int jaar = 0;
  int cycle_length = 0;
  int cycle_unit = 0;
  std::string_view kdiameter;
  std::string_view b_omtrek;
  double hoogte = 0;
  std::string_view inventid;
  std::string_view bijzonderh;
  int verplant = 0;
  std::string_view conditie;
  int urgentie = 0;
  int gevaar = 0;
  int risico = 0;
  std::optional<base::DateTime> lastcontr;
  std::optional<base::DateTime> lastmaatr;
  std::optional<base::DateTime> laststatus;
  std::string_view mutuser;
  base::DateTime mutdatum;
  std::vector<BomenRow> rows;  // oldest first
};

// The same element, seed and today give the same record.
ElementRecord MakeRecord(const Element& element, std::uint64_t seed, base::DateTime today);

}  // namespace arv::demo
