// The town: a grid of blocks between named streets, each block ringed by a
// kerb with rounded corners and lined with terraces of houses; trees (and a
// few shrubs) stand in the verges between kerb and houses. Coordinates are
// metres in the national grid, around the middle of the country.
#include <algorithm>
#include <cmath>
#include <string>

#include "src/base/error.h"
#include "tools/demo/data.h"
#include "tools/demo/model.h"

namespace arv::demo {

namespace {

// The south-west street crossing. MakeGrid lays the xs and ys out eastward and northward from
// here.
constexpr double kOriginX = 155000;
constexpr double kOriginY = 463000;
constexpr double kKerb = 4;       // from the street's centre line
constexpr double kVerge = 6;      // tree line
constexpr double kBuilding = 10;  // building line
// AddSide keeps slots at least this far from both ends of each block side.
constexpr double kCorner = 12;    // no trees this close to a crossing
constexpr double kCornerRadius = 3;
// tan(90 degrees / 4): the bulge of a quarter circle turning left.
constexpr double kQuarterBulge = 0.41421356237309503;
// The handle of the first model-space shape; add() counts up from here.
constexpr std::uint64_t kFirstEntityHandle = 0x100;
// Element codes of trees (the element filter's range) and how common each is.
constexpr int kTreeCodes[] = {110, 110, 110, 110, 110, 110, 110, 120, 120, 130};

constexpr char kStreetLayer[] = "Wegen";
constexpr char kKerbLayer[] = "Banden";
constexpr char kBuildingLayer[] = "Gebouwen";
constexpr char kNameLayer[] = "Straatnamen";

// For example, Round(97.3, 0.5) is 97.5 and Round(12.3456, 0.001) is 12.346.
double Round(double value, double step) {
  return std::round(value / step) * step;
}

// A candidate plant position in a verge, together with the block (cell) and the street it faces.
struct Slot {
  Point at;
  int cell = 0;
  int street = 0;
  int number = 0;  // house number facing the slot
};

// Block (row, column) lies between xs[column] and xs[column + 1] and between ys[row] and ys[row +
// 1].
struct Grid {
  std::vector<double> xs;  // vertical streets, west to east
  std::vector<double> ys;  // horizontal streets, south to north
  int Columns() const { return static_cast<int>(xs.size()) - 1; }
  int Rows() const { return static_cast<int>(ys.size()) - 1; }
  // Streets are numbered horizontal first, then vertical.
  int HorizontalStreet(int row) const { return row; }
  // Vertical streets are numbered after the ys.size() horizontal ones, so indices run up to
  // ys.size() + xs.size() - 1. That matches the count of names in MakeTown.
  int VerticalStreet(int column) const { return static_cast<int>(ys.size()) + column; }
};

// The slots along one side of a block, from `from` to `to` on the line.
void AddSide(Random& random, std::vector<Slot>& slots, int cell, int street, Point from, Point to,
             double street_start, bool odd) {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  // Steps of 8..12 m run from kCorner to length - kCorner, so a side shorter than 2 * kCorner gets
  // no slots.
  for (double along = kCorner; along <= length - kCorner; along += random.Between(8.0, 12.0)) {
    const double jitter = random.Between(-0.5, 0.5);
    // The jitter of ±0.5 m is clamped to the segment and then turned into the fraction t along it.
    const double t = std::clamp(along + jitter, 0.0, length) / length;
    Slot slot;
    slot.at = {Round(from.x + dx * t, 0.001), Round(from.y + dy * t, 0.001)};
    slot.cell = cell;
    slot.street = street;
    // Horizontal sides measure along x and vertical sides along y, counting from the first
    // street's coordinate passed in as street_start.
    const double distance = (dx != 0 ? slot.at.x : slot.at.y) - street_start;
    // Every 9 m is one house pair. For example, 40 m on the odd side gives 2 * 4 + 1 = 9, and on
    // the even side gives 10.
    slot.number = 2 * static_cast<int>(distance / 9) + (odd ? 1 : 2);
    slots.push_back(slot);
  }
}

// Slots come out block by block in cell order, and MakeTown relies on that when it walks slots and
// cells together.
std::vector<Slot> Slots(Random& random, const Grid& grid) {
  std::vector<Slot> slots;
  for (int row = 0; row < grid.Rows(); ++row) {
    for (int column = 0; column < grid.Columns(); ++column) {
      const int cell = row * grid.Columns() + column;
      const double x0 = grid.xs[column], x1 = grid.xs[column + 1];
      const double y0 = grid.ys[row], y1 = grid.ys[row + 1];
      // The south and east sides of a block get odd numbers; the north and west sides get even
      // numbers.
      AddSide(random, slots, cell, grid.HorizontalStreet(row), {x0, y0 + kVerge}, {x1, y0 + kVerge},
              grid.xs.front(), true);
      AddSide(random, slots, cell, grid.HorizontalStreet(row + 1), {x0, y1 - kVerge},
              {x1, y1 - kVerge}, grid.xs.front(), false);
      AddSide(random, slots, cell, grid.VerticalStreet(column), {x0 + kVerge, y0},
              {x0 + kVerge, y1}, grid.ys.front(), false);
      AddSide(random, slots, cell, grid.VerticalStreet(column + 1), {x1 - kVerge, y0},
              {x1 - kVerge, y1}, grid.ys.front(), true);
    }
  }
  return slots;
}

Grid MakeGrid(Random& random, int columns, int rows) {
  Grid grid;
  double x = kOriginX;
  grid.xs.push_back(x);
  // Block widths are 95..145 m and depths 70..105 m, rounded to half metres, so xs and ys strictly
  // increase.
  for (int i = 0; i < columns; ++i) grid.xs.push_back(x += Round(random.Between(95.0, 145.0), 0.5));
  double y = kOriginY;
  grid.ys.push_back(y);
  for (int i = 0; i < rows; ++i) grid.ys.push_back(y += Round(random.Between(70.0, 105.0), 0.5));
  return grid;
}

// A closed kerb around a rectangle, corners rounded; anticlockwise, so every
// corner turns left.
Shape Kerb(double x0, double y0, double x1, double y1) {
  const double r = kCornerRadius;
  Shape kerb;
  kerb.kind = ShapeKind::kPolyline;
  kerb.layer = kKerbLayer;
  kerb.closed = true;
  // The eight vertices sit r in from each corner. Segments that start at even indices run straight
  // along a side.
  kerb.points = {{x0 + r, y0}, {x1 - r, y0}, {x1, y0 + r}, {x1, y1 - r},
                 {x1 - r, y1}, {x0 + r, y1}, {x0, y1 - r}, {x0, y0 + r}};
  // The bulges on the odd vertices turn the segment after each side into a quarter arc round the
  // corner.
  kerb.bulges = {0, kQuarterBulge, 0, kQuarterBulge, 0, kQuarterBulge, 0, kQuarterBulge};
  return kerb;
}

Shape Rectangle(const char* layer, double x0, double y0, double x1, double y1) {
  Shape shape;
  shape.kind = ShapeKind::kPolyline;
  shape.layer = layer;
  shape.closed = true;
  shape.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  return shape;
}

// Terraces of houses along the building lines of one block.
void AddBuildings(Random& random, std::vector<Shape>& shapes, double x0, double y0, double x1,
                  double y1) {
  // One depth is drawn for each block and used for all of its terraces.
  const double depth = Round(random.Between(8.0, 12.0), 0.5);
  // Along a line from `from` to `to` (one coordinate), houses `depth` deep.
  const auto row = [&](double from, double to, auto rectangle) {
    // Terraces are 12..42 m long with gaps of 3..9 m. A new terrace starts only while more than 6
    // m of the line remain, and the last one is cut off at `to`.
    for (double at = from; at < to - 6;) {
      const double end = std::min(to, at + Round(random.Between(12.0, 42.0), 0.5));
      shapes.push_back(rectangle(at, end));
      at = end + Round(random.Between(3.0, 9.0), 0.5);
    }
  };
  const double left = x0 + kBuilding, right = x1 - kBuilding;
  const double bottom = y0 + kBuilding, top = y1 - kBuilding;
  row(left, right,
      [&](double a, double b) { return Rectangle(kBuildingLayer, a, bottom, b, bottom + depth); });
  row(left, right,
      [&](double a, double b) { return Rectangle(kBuildingLayer, a, top - depth, b, top); });
  // Side terraces are built only when the space between the south and north terraces exceeds 10 m,
  // and they keep 2 m clear of those terraces. For example, depth 10 requires top - bottom > 30.
  if (top - bottom > 2 * depth + 10) {
    const double low = bottom + depth + 2, high = top - depth - 2;
    row(low, high,
        [&](double a, double b) { return Rectangle(kBuildingLayer, left, a, left + depth, b); });
    row(low, high,
        [&](double a, double b) { return Rectangle(kBuildingLayer, right - depth, a, right, b); });
  }
}

// A street name, 2.5 high, whose single point is its insertion point.
Shape Text(std::string_view text, Point at, double rotation) {
  Shape shape;
  shape.kind = ShapeKind::kText;
  shape.layer = kNameLayer;
  shape.text = std::string(text);
  shape.height = 2.5;
  shape.rotation = rotation;
  shape.points = {at};
  return shape;
}

std::vector<std::string> StreetNames(Random& random, std::size_t count) {
  const std::vector<std::string_view> parts = data::StreetNameParts();
  const std::vector<std::string_view> endings = data::StreetNameEndings();
  std::vector<std::string> names;
  // i % parts walks through the parts while the ending index shifts with i / parts. Once all parts
  // × endings have been used, " 2", " 3" and so on are appended. For example, with 4 parts and 3
  // endings, i = 12 gets " 2".
  for (std::size_t i = 0; names.size() < count; ++i) {
    const std::size_t round = i / (parts.size() * endings.size());
    std::string name = std::string(parts[i % parts.size()]) +
                       std::string(endings[(i / parts.size() + i) % endings.size()]);
    if (round > 0) name += " " + std::to_string(round + 1);
    names.push_back(std::move(name));
  }
  // Shuffling means a street's index does not decide its name.
  random.Shuffle(names);
  return names;
}

}  // namespace

std::vector<Case> FixedCases() {
  // Nine single cases plus 5 + 12 + 4 + 4 make 34 cases, the minimum the usage text gives for
  // --trees.
  std::vector<Case> cases = {
      {CaseKind::kNever, 0},     {CaseKind::kInspectedToday, 0}, {CaseKind::kMeasureToday, 0},
      {CaseKind::kBothToday, 0}, {CaseKind::kDueToday, 0},       {CaseKind::kNoLength, 0},
      {CaseKind::kNoUnit, 0},    {CaseKind::kOverdue, 0},        {CaseKind::kMeasureLast, 0}};
  for (int unit = 1; unit <= 5; ++unit) cases.push_back({CaseKind::kDueInUnit, unit});
  for (int month = 1; month <= 12; ++month) cases.push_back({CaseKind::kDueInMonth, month});
  for (int years = 1; years <= 4; ++years) cases.push_back({CaseKind::kDueInYear, years});
  for (int urgency = 2; urgency <= 5; ++urgency) cases.push_back({CaseKind::kProblem, urgency});
  return cases;
}

// Cases whose latest row is a measure need an earlier row because History starts with an
// inspection. kBothToday needs two rows for its inspection and its measure.
int MinimumRows(const Case& c) {
  switch (c.kind) {
    case CaseKind::kNever:
      return 0;
    case CaseKind::kMeasureToday:
    case CaseKind::kBothToday:
    case CaseKind::kMeasureLast:
      return 2;
    default:
      return 1;
  }
}

long long MinimumTrees() {
  return static_cast<long long>(FixedCases().size());
}

Town MakeTown(Random& random, long long trees, long long rows) {
  // For example, 300 trees give 15 shrubs, so 315 plants are wanted.
  const long long shrubs = std::max(3LL, trees / 20);
  const long long wanted = trees + shrubs;

  // About 30 slots a block; a quarter of them stay empty.
  const double blocks = std::ceil(static_cast<double>(wanted) / 0.75 / 30.0);
  // For example, 315 wanted gives 315 / 0.75 / 30 = 14 blocks, ceil(sqrt(10.5)) = 4 columns and
  // ceil(14 / 4) = 4 rows.
  int columns = std::max(2, static_cast<int>(std::ceil(std::sqrt(blocks * 0.75))));
  int block_rows = std::max(2, static_cast<int>(std::ceil(blocks / columns)));
  Grid grid = MakeGrid(random, columns, block_rows);
  std::vector<Slot> slots = Slots(random, grid);
  // Keeps adding one row of blocks and redrawing the grid and its slots until there are enough
  // slots.
  while (static_cast<long long>(slots.size()) < wanted) {
    grid = MakeGrid(random, columns, ++block_rows);
    slots = Slots(random, grid);
  }

  // Which slots hold a plant (selection sampling keeps their order), and
  // which of those are shrubs.
  std::vector<int> kinds(slots.size(), 0);  // 0 empty, 1 tree, 2 shrub
  {
    // Slot i is taken with chance needed/left, so exactly `wanted` slots are chosen. The shrub
    // draw works the same way, so exactly `shrubs` of them become shrubs.
    long long needed = wanted;
    long long left = static_cast<long long>(slots.size());
    long long shrubs_needed = shrubs;
    for (std::size_t i = 0; i < slots.size(); ++i, --left) {
      if (static_cast<long long>(random.Below(static_cast<std::uint64_t>(left))) >= needed) {
        continue;
      }
      kinds[i] =
          static_cast<long long>(random.Below(static_cast<std::uint64_t>(needed))) < shrubs_needed
              ? 2
              : 1;
      if (kinds[i] == 2) --shrubs_needed;
      --needed;
    }
  }

  // The cases of the trees: each fixed case once, about one tree in seven
  // never inspected, the rest drawn at random.
  std::vector<Case> cases = FixedCases();
  // trees is at least the number of fixed cases, so all of them are kept. The new entries default
  // to kRandom.
  cases.resize(static_cast<std::size_t>(trees));
  for (std::size_t i = FixedCases().size(); i < cases.size(); ++i) {
    if (random.Chance(0.15)) cases[i].kind = CaseKind::kNever;
  }
  // Shuffling spreads the fixed cases over random tree slots.
  random.Shuffle(cases);

  // The rows of bomen: what each case needs, the rest spread at random over
  // the inspected trees.
  std::vector<int> row_counts(cases.size());
  std::vector<std::size_t> inspected;
  long long needed_rows = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    row_counts[i] = MinimumRows(cases[i]);
    needed_rows += row_counts[i];
    if (row_counts[i] > 0) inspected.push_back(i);
  }
  if (rows < needed_rows) {
    throw base::Error("too few rows of bomen (" + std::to_string(rows) + ") for " +
                      std::to_string(trees) + " trees: they need at least " +
                      std::to_string(needed_rows));
  }
  // Each extra row goes to a random inspected tree, so kNever trees keep 0 rows.
  for (long long extra = rows - needed_rows; extra > 0; --extra) {
    ++row_counts[random.Pick(inspected)];
  }

  const std::vector<data::District>& districts = data::Districts();
  // This is ys.size() + xs.size() streets, in Grid's numbering.
  const int streets = grid.Rows() + 1 + grid.Columns() + 1;
  const std::vector<std::string> names = StreetNames(random, static_cast<std::size_t>(streets));
  std::vector<int> street_species(static_cast<std::size_t>(streets));
  std::vector<int> street_years(static_cast<std::size_t>(streets));
  const int species_count = static_cast<int>(data::TreeSpecies().size());
  for (int s = 0; s < streets; ++s) {
    // Each street gets one species and planting year. MakeRecord follows them for most of that
    // street's trees.
    street_species[s] = random.Below(species_count);
    street_years[s] = random.Between(1925, 2015);
  }

  Town town;
  std::uint64_t handle = kFirstEntityHandle;
  const auto add = [&](Shape shape) {
    shape.handle = handle++;
    town.shapes.push_back(std::move(shape));
  };
  // volgnr starts at 10000 and rises by 1..3 per element, so every element, including the copies
  // on the other map, gets a larger volgnr than the one before.
  long long volgnr = 10000;
  std::size_t slot = 0;
  std::size_t tree = 0;
  for (int row = 0; row < grid.Rows(); ++row) {
    for (int column = 0; column < grid.Columns(); ++column) {
      const int cell = row * grid.Columns() + column;
      const double x0 = grid.xs[column], x1 = grid.xs[column + 1];
      const double y0 = grid.ys[row], y1 = grid.ys[row + 1];
      add(Kerb(x0 + kKerb, y0 + kKerb, x1 - kKerb, y1 - kKerb));
      {
        std::vector<Shape> buildings;
        // A stream derived from the cell, so the number of houses drawn does not change the draws
        // the main stream makes afterwards.
        Random block_random = random.Derive(static_cast<std::uint64_t>(cell));
        AddBuildings(block_random, buildings, x0, y0, x1, y1);
        for (Shape& building : buildings) add(std::move(building));
      }
      // Districts in three bands west to east and two south to north; a
      // district's blocks, counted row by row, fall in three neighbourhoods.
      const int band = column * 3 / grid.Columns();
      const int half = row * 2 / grid.Rows();
      const data::District& district = districts[band + 3 * half];
      // (band * Columns + 2) / 3 is the first column of the band. For example, with 4 columns,
      // band 1 runs from column 2 up to but not including 3.
      const int c0 = (band * grid.Columns() + 2) / 3, c1 = ((band + 1) * grid.Columns() + 2) / 3;
      const int r0 = (half * grid.Rows() + 1) / 2, r1 = ((half + 1) * grid.Rows() + 1) / 2;
      const int local = (row - r0) * (c1 - c0) + (column - c0);
      int objec = 0;
      if (!district.neighbourhoods.empty()) {
        // Splits the district's blocks, counted row by row, into equal runs, one for each
        // neighbourhood.
        const int sub =
            local * static_cast<int>(district.neighbourhoods.size()) / ((r1 - r0) * (c1 - c0));
        objec = district.neighbourhoods[sub].nummer;
      }
      // Slots are ordered by cell, so this cursor takes exactly this block's slots and carries on
      // into the next block.
      for (; slot < slots.size() && slots[slot].cell == cell; ++slot) {
        if (kinds[slot] == 0) continue;
        const Slot& s = slots[slot];
        const bool shrub = kinds[slot] == 2;
        Shape insert;
        insert.kind = ShapeKind::kInsert;
        insert.layer = shrub ? kShrubLayer : kTreeLayer;
        insert.text = shrub ? kShrubBlock : kTreeBlock;
        insert.points = {s.at};
        add(std::move(insert));

        Element element;
        // The element takes the handle of the insert just added.
        element.handle = town.shapes.back().handle;
        element.volgnr = volgnr += random.Between(1, 3);
        element.shrub = shrub;
        element.code = shrub ? 50 : random.Pick(kTreeCodes);
        element.wijk = district.nummer;
        element.objec = objec;
        // The street name comes first, then the house number facing the slot. About 30% of
        // locations put " t.h.v. " between them.
        element.location =
            names[s.street] + (random.Chance(0.3) ? " t.h.v. " : " ") + std::to_string(s.number);
        element.street_species = street_species[s.street];
        element.street_year = street_years[s.street];
        if (shrub) {
          element.tree_case = {CaseKind::kNever, 0};
        } else {
          // Tree slots number exactly `trees`, so the cases and row_counts are used up in slot
          // order.
          element.tree_case = cases[tree];
          element.rows = row_counts[tree];
          ++tree;
        }
        town.elements.push_back(std::move(element));
      }
    }
  }
  // The streets over the blocks: centre lines, names, and the outer kerb.
  const double west = grid.xs.front(), east = grid.xs.back();
  const double south = grid.ys.front(), north = grid.ys.back();
  for (int row = 0; row <= grid.Rows(); ++row) {
    Shape line;
    line.layer = kStreetLayer;
    // The centre lines reach 20 m past the outer streets.
    line.points = {{west - 20, grid.ys[row]}, {east + 20, grid.ys[row]}};
    add(std::move(line));
    const std::string& name = names[grid.HorizontalStreet(row)];
    // A label goes on every third block, centred on its width, which is taken as 1.6 per byte of
    // the name.
    for (int column = 0; column < grid.Columns(); column += 3) {
      const double middle = (grid.xs[column] + grid.xs[column + 1]) / 2;
      const double width = 1.6 * static_cast<double>(name.size());
      add(Text(name, {Round(middle - width / 2, 0.001), grid.ys[row] - 1.25}, 0));
    }
  }
  for (int column = 0; column <= grid.Columns(); ++column) {
    Shape line;
    line.layer = kStreetLayer;
    line.points = {{grid.xs[column], south - 20}, {grid.xs[column], north + 20}};
    add(std::move(line));
    const std::string& name = names[grid.VerticalStreet(column)];
    for (int row = 1; row < grid.Rows(); row += 3) {
      const double middle = (grid.ys[row] + grid.ys[row + 1]) / 2;
      const double width = 1.6 * static_cast<double>(name.size());
      // Vertical labels are rotated 90 degrees and sit 1.25 east of the centre line; horizontal
      // labels sit 1.25 below theirs.
      add(Text(name, {grid.xs[column] + 1.25, Round(middle - width / 2, 0.001)}, 90));
    }
  }
  add(Kerb(west - kKerb, south - kKerb, east + kKerb, north + kKerb));

  // A few trees of the other map, with handles this map uses too.
  const long long others = std::max(2LL, trees / 50);
  std::vector<std::size_t> map_trees;
  for (std::size_t i = 0; i < town.elements.size(); ++i) {
    if (!town.elements[i].shrub) map_trees.push_back(i);
  }
  // Shuffling and then taking the first `others` picks distinct trees.
  random.Shuffle(map_trees);
  for (long long i = 0; i < others; ++i) {
    Element element = town.elements[map_trees[static_cast<std::size_t>(i)]];
    element.kaart = kOtherMapNumber;
    element.volgnr = volgnr += random.Between(1, 3);
    element.tree_case = {CaseKind::kNever, 0};
    element.rows = 0;
    town.elements.push_back(std::move(element));
  }

  // A 30 m margin around the outer streets.
  town.min = {west - 30, south - 30};
  town.max = {east + 30, north + 30};
  // handle is now one past the last shape added.
  town.handle_seed = handle;
  return town;
}

}  // namespace arv::demo
