#include "platform/picture/scene.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/aci/aci.h"
#include "platform/dxf/drawing.h"
#include "src/base/error.h"

namespace arv::picture {

namespace {

using Tag = dxf::Drawing::TagView;
using Section = dxf::Drawing::Section;

// Deeper nesting than this is taken for a block that refers to itself.
constexpr int kMaxDepth = 16;
// Segments of a full circle; arcs get their share.
constexpr int kCircleSegments = 72;
constexpr std::uint32_t kBlack = 0x000000;
constexpr Handle kOddHandle = Handle{1} << 63;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string Folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

double Radians(double degrees) {
  return degrees * std::numbers::pi / 180.0;
}

// The handle a number gives back exactly as written: upper-case hex without
// leading zeros, below the top bit.
std::optional<Handle> CanonicalHandle(std::string_view text) {
  if (text.empty() || text.size() > 16 || text.front() == '0') return std::nullopt;
  Handle value = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<Handle>(digit);
  }
  if ((value & kOddHandle) != 0) return std::nullopt;
  return value;
}

// One record: the tags after its `0 TYPE` tag.
struct Record {
  std::string_view type;
  std::span<const Tag> tags;
};

// An entity with what hangs on it: the vertices of a POLYLINE, the
// attributes of an INSERT.
struct Entity {
  Record record;
  std::vector<Record> followers;
};

// What errors and text need: the drawing and the name of its file.
struct Context {
  const dxf::Drawing& drawing;
  std::string file;
};

// The tags of a record that carry its own data: application groups (102),
// extended data (1001 on) and an MTEXT's embedded object (101 on) left out.
class Fields {
 public:
  Fields(const Record& record, const Context& context) : context_(context) {
    kept_.reserve(record.tags.size());
    bool in_group = false;
    for (const Tag& tag : record.tags) {
      if (tag.code == 1001 || tag.code == 101) break;
      if (tag.code == 102) {
        in_group = Trimmed(tag.value).starts_with('{');
        continue;
      }
      if (!in_group) kept_.push_back(&tag);
    }
  }

  const std::vector<const Tag*>& Kept() const { return kept_; }
  const Tag* Find(int code) const {
    for (const Tag* tag : kept_) {
      if (tag->code == code) return tag;
    }
    return nullptr;
  }
  bool Has(int code) const { return Find(code) != nullptr; }
  // As the file has it, not decoded: names to compare, handles.
  std::string_view Text(int code, std::string_view fallback = {}) const {
    const Tag* tag = Find(code);
    return tag != nullptr ? tag->value : fallback;
  }
  std::string Decoded(int code) const { return context_.drawing.Decode(Text(code)); }
  double Real(int code, double fallback) const {
    const Tag* tag = Find(code);
    return tag != nullptr ? Number(*tag) : fallback;
  }
  int Int(int code, int fallback) const {
    const Tag* tag = Find(code);
    return tag != nullptr ? static_cast<int>(std::lround(Number(*tag))) : fallback;
  }
  QPointF Point(int code, double fallback = 0) const {
    return {Real(code, fallback), Real(code + 10, fallback)};
  }

  double Number(const Tag& tag) const {
    std::string_view text = Trimmed(tag.value);
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() ||
        !std::isfinite(value)) {
      throw base::Error(context_.file + ", line " +
                        std::to_string(context_.drawing.LineOfValue(tag.value)) + ": the value \"" +
                        context_.drawing.Decode(tag.value) + "\" of group code " +
                        std::to_string(tag.code) + " is not a number");
    }
    return value;
  }

 private:
  const Context& context_;
  std::vector<const Tag*> kept_;
};

// From an object coordinate system (given by its extrusion direction, 210)
// to the world's XY plane, by the CAD program's arbitrary axis rule.
QTransform ObjectToWorld(const Fields& f, double elevation) {
  double nx = f.Real(210, 0);
  double ny = f.Real(220, 0);
  double nz = f.Real(230, 1);
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (length < 1e-12) return {};
  nx /= length;
  ny /= length;
  nz /= length;
  if (std::abs(nx) < 1e-12 && std::abs(ny) < 1e-12 && nz > 0) {
    return QTransform::fromTranslate(0, 0);
  }
  double ax = 0;
  double ay = 0;
  double az = 0;
  if (std::abs(nx) < 1.0 / 64 && std::abs(ny) < 1.0 / 64) {
    ax = nz;  // world Y cross N
    az = -nx;
  } else {
    ax = -ny;  // world Z cross N
    ay = nx;
  }
  const double a_length = std::sqrt(ax * ax + ay * ay + az * az);
  ax /= a_length;
  ay /= a_length;
  az /= a_length;
  // The y axis is N cross the x axis.
  const double bx = ny * az - nz * ay;
  const double by = nz * ax - nx * az;
  return QTransform(ax, ay, bx, by, elevation * nx, elevation * ny);
}

int ArcSegments(double sweep) {
  return std::max(
      2, static_cast<int>(std::ceil(std::abs(sweep) / (2 * std::numbers::pi) * kCircleSegments)));
}

// The points from `first` (relative to `center`) turned by `sweep` in
// `segments` equal steps, both ends included: one sine and cosine for the
// whole arc, each point the one before turned by a step.
void AppendTurns(std::vector<QPointF>& points, QPointF center, QPointF first, double sweep,
                 int segments) {
  const double step = sweep / segments;
  const double c = std::cos(step), s = std::sin(step);
  QPointF at = first;
  for (int i = 0; i <= segments; ++i) {
    points.push_back(center + at);
    at = QPointF(at.x() * c - at.y() * s, at.x() * s + at.y() * c);
  }
}

void AppendArc(std::vector<QPointF>& points, QPointF center, double radius, double start,
               double sweep) {
  AppendTurns(points, center, QPointF(radius * std::cos(start), radius * std::sin(start)), sweep,
              ArcSegments(sweep));
}

// The points of a segment from `from` to `to` that bulges by `bulge` (the
// tangent of a quarter of its included angle), `from` left out.
void AppendBulge(std::vector<QPointF>& points, QPointF from, QPointF to, double bulge) {
  const QPointF chord = to - from;
  const double length = std::hypot(chord.x(), chord.y());
  if (std::abs(bulge) < 1e-9 || length < 1e-12) {
    points.push_back(to);
    return;
  }
  // The center lies on the chord's perpendicular bisector, as far from the
  // chord as half of it times the cotangent of half the included angle,
  // which the bulge gives without trigonometry.
  const double along = (1 - bulge * bulge) / (4 * bulge);
  const QPointF center = (from + to) / 2 + QPointF(-chord.y(), chord.x()) * along;
  const double included = 4 * std::atan(bulge);
  const std::size_t before = points.size();
  AppendTurns(points, center, from - center, included, ArcSegments(included));
  // The ends as given, not as turned.
  points.erase(points.begin() + static_cast<std::ptrdiff_t>(before));
  points.back() = to;
}

// TEXT's control codes: %%d degree, %%p plus-minus, %%c diameter, %%% a
// percent sign, %%nnn a character by number; underline and overline
// switches are dropped.
std::string WithoutControlCodes(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.substr(i, 2) != "%%" || i + 2 >= text.size()) {
      out += text[i++];
      continue;
    }
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 2])));
    if (c == 'd') {
      out += "\u00B0";
    } else if (c == 'p') {
      out += "\u00B1";
    } else if (c == 'c') {
      out += "\u00D8";
    } else if (c == '%') {
      out += '%';
    } else if (c != 'u' && c != 'o' && c != 'k') {
      int number = 0;
      const char* first = text.data() + i + 2;
      const char* last = text.data() + std::min(text.size(), i + 5);
      const auto [end, ec] = std::from_chars(first, last, number);
      if (ec == std::errc() && end == last && last - first == 3 && number > 0 && number < 128) {
        out += static_cast<char>(number);
        i += 5;
      } else {
        out += "%%";
        i += 2;
      }
      continue;
    }
    i += 3;
  }
  return out;
}

// The plain text of an MTEXT, line by line: paragraph breaks split lines,
// formatting codes and braces are dropped, stacked fractions read "a/b".
std::vector<std::string> MtextLines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{' || c == '}') continue;
    if (c != '\\' || i + 1 >= text.size()) {
      lines.back() += c;
      continue;
    }
    const char code = text[++i];
    switch (code) {
      case 'P':
      case 'N':
        lines.emplace_back();
        break;
      case '\\':
      case '{':
      case '}':
        lines.back() += code;
        break;
      case '~':
        lines.back() += ' ';
        break;
      case 'L':
      case 'l':
      case 'O':
      case 'o':
      case 'K':
      case 'k':
        break;
      case 'S': {
        const std::size_t end = text.find(';', i);
        std::string stacked(text.substr(i + 1, end == std::string_view::npos ? end : end - i - 1));
        for (char& s : stacked) {
          if (s == '^' || s == '#') s = '/';
        }
        lines.back() += stacked;
        i = end == std::string_view::npos ? text.size() : end;
        break;
      }
      case 'A':
      case 'C':
      case 'c':
      case 'F':
      case 'f':
      case 'H':
      case 'h':
      case 'Q':
      case 'q':
      case 'T':
      case 't':
      case 'W':
      case 'w':
      case 'p': {
        const std::size_t end = text.find(';', i);
        i = end == std::string_view::npos ? text.size() : end;
        break;
      }
      default:
        lines.back() += '\\';
        lines.back() += code;
    }
  }
  for (std::string& line : lines) line = WithoutControlCodes(line);
  return lines;
}

// One family of parallel lines of a hatch pattern.
struct PatternLine {
  double angle = 0;  // radians
  QPointF base;
  QPointF offset;              // from one line of the family to the next
  std::vector<double> dashes;  // on (> 0), off (< 0), a dot (0); none: unbroken
};

// Lines of a hatch pattern past this many are not drawn: a pattern far too
// fine for its area, which the CAD program refuses as well.
constexpr std::size_t kMaxPatternSegments = 20'000;

double Cross(QPointF a, QPointF b) {
  return a.x() * b.y() - a.y() * b.x();
}

// The pieces of each pattern line inside the rings (even-odd), as segments
// of two points, dashes broken as the pattern says.
std::vector<std::vector<QPointF>> PatternSegments(const std::vector<std::vector<QPointF>>& rings,
                                                  const std::vector<PatternLine>& pattern) {
  std::vector<std::vector<QPointF>> segments;
  double left = std::numeric_limits<double>::infinity(), right = -left, bottom = left, top = -left;
  for (const auto& ring : rings) {
    for (const QPointF& p : ring) {
      left = std::min(left, p.x());
      right = std::max(right, p.x());
      bottom = std::min(bottom, p.y());
      top = std::max(top, p.y());
    }
  }
  if (!(left <= right && bottom <= top)) return segments;
  const QPointF corners[] = {{left, bottom}, {right, bottom}, {left, top}, {right, top}};
  std::vector<double> crossings;
  for (const PatternLine& line : pattern) {
    const QPointF along(std::cos(line.angle), std::sin(line.angle));
    const QPointF across(-along.y(), along.x());
    const double spacing = QPointF::dotProduct(line.offset, across);
    if (std::abs(spacing) < 1e-9) continue;
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const QPointF& corner : corners) {
      const double k = QPointF::dotProduct(corner - line.base, across) / spacing;
      low = std::min(low, k);
      high = std::max(high, k);
    }
    if (high - low > static_cast<double>(kMaxPatternSegments)) return {};
    double period = 0;
    for (const double dash : line.dashes) period += std::abs(dash);
    for (double k = std::ceil(low); k <= high; ++k) {
      const QPointF origin = line.base + line.offset * k;
      crossings.clear();
      for (const auto& ring : rings) {
        for (std::size_t e = 0; e < ring.size(); ++e) {
          const QPointF a = ring[e];
          const QPointF edge = ring[(e + 1) % ring.size()] - a;
          const double denominator = Cross(along, edge);
          if (std::abs(denominator) < 1e-12) continue;
          const double u = Cross(a - origin, along) / denominator;
          if (u < 0 || u >= 1) continue;
          crossings.push_back(Cross(a - origin, edge) / denominator);
        }
      }
      std::sort(crossings.begin(), crossings.end());
      for (std::size_t c = 0; c + 1 < crossings.size(); c += 2) {
        const double from = crossings[c], to = crossings[c + 1];
        const auto add = [&](double t0, double t1) {
          if (segments.size() < kMaxPatternSegments) {
            segments.push_back({origin + along * t0, origin + along * t1});
          }
        };
        if (line.dashes.empty() || period <= 0) {
          add(from, to);
          continue;
        }
        // The dashes repeat from the line's origin.
        double t = std::floor(from / period) * period;
        for (std::size_t d = 0; t < to && segments.size() < kMaxPatternSegments;
             d = (d + 1) % line.dashes.size()) {
          const double dash = line.dashes[d];
          const double end = t + std::abs(dash);
          if (dash >= 0 && end >= from) {
            add(std::max(t, from), std::min(std::max(end, t), to));
          }
          t = end;
        }
      }
    }
  }
  return segments;
}

// A smooth curve through the points (centripetal Catmull-Rom), for a spline
// given by its fit points alone.
std::vector<QPointF> ThroughPoints(const std::vector<QPointF>& fits, bool closed) {
  constexpr int kSteps = 8;
  const std::size_t n = fits.size();
  if (n < 3) return fits;
  const auto at = [&](std::ptrdiff_t i) {
    if (closed)
      return fits[static_cast<std::size_t>((i + static_cast<std::ptrdiff_t>(n)) %
                                           static_cast<std::ptrdiff_t>(n))];
    // Past the ends, the end mirrored in its neighbour.
    if (i < 0) return fits[0] * 2 - fits[1];
    if (i >= static_cast<std::ptrdiff_t>(n)) return fits[n - 1] * 2 - fits[n - 2];
    return fits[static_cast<std::size_t>(i)];
  };
  const auto knot = [](QPointF a, QPointF b) {
    return std::max(std::sqrt(std::hypot(b.x() - a.x(), b.y() - a.y())), 1e-9);
  };
  std::vector<QPointF> points{fits[0]};
  const std::size_t spans = closed ? n : n - 1;
  for (std::size_t s = 0; s < spans; ++s) {
    const auto i = static_cast<std::ptrdiff_t>(s);
    const QPointF p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    const double t1 = knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
    for (int step = 1; step <= kSteps; ++step) {
      const double t = t1 + (t2 - t1) * step / kSteps;
      const QPointF a1 = p0 * ((t1 - t) / t1) + p1 * (t / t1);
      const QPointF a2 = p1 * ((t2 - t) / (t2 - t1)) + p2 * ((t - t1) / (t2 - t1));
      const QPointF a3 = p2 * ((t3 - t) / (t3 - t2)) + p3 * ((t - t2) / (t3 - t2));
      const QPointF b1 = a1 * ((t2 - t) / t2) + a2 * (t / t2);
      const QPointF b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
      points.push_back(b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1)));
    }
  }
  if (closed) points.pop_back();  // the first point again
  return points;
}

// A block's records, kept until a reference asks for its definition.
struct Block {
  QPointF base;
  std::vector<Tag> tags;
  std::vector<std::pair<std::size_t, std::size_t>> records;  // first tag, count
};

// A reference inside a definition, before the references are flattened.
struct Inner {
  int definition = 0;
  QTransform to_parent;
  int layer = 0;  // kInherited: the placing reference's layer
  Tint tint = Tint::kOwn;
  std::uint32_t rgb = 0;
  Handle handle = kNoHandle;  // of a reference in model space
};

// Placements beyond this many are left out: a drawing of nested arrays
// could ask for more than any memory holds.
constexpr std::size_t kMaxPlacements = 20'000'000;
// A stroke of more points than this gets a coarse twin for small sizes.
constexpr std::size_t kCoarsePoints = 16;

bool Follows(std::string_view type) {
  return type == "VERTEX" || type == "ATTRIB" || type == "SEQEND";
}

// The records of a run of entities, grouped with what hangs on them.
std::vector<Entity> Grouped(const std::vector<Tag>& tags,
                            const std::vector<std::pair<std::size_t, std::size_t>>& records) {
  std::vector<Entity> entities;
  for (const auto& [first, count] : records) {
    const Record record{Trimmed(tags[first].value),
                        std::span<const Tag>(tags).subspan(first + 1, count - 1)};
    if (record.type == "VERTEX" || record.type == "ATTRIB") {
      if (!entities.empty()) entities.back().followers.push_back(record);
    } else if (record.type != "SEQEND") {
      entities.push_back(Entity{record, {}});
    }
  }
  return entities;
}

class Builder {
 public:
  explicit Builder(const dxf::Drawing& drawing) : context_{drawing, drawing.Path().string()} {
    scene_.layers.push_back(SceneLayer{"0", true, false, kBlack});
    layer_index_["0"] = 0;
    scene_.definitions.emplace_back();
    scene_.definitions[0].name = "*Model_Space";
    inners_.emplace_back();
    Placement model;
    model.by_block = kBlack;
    scene_.placements.push_back(model);
    layer_line_types_.emplace_back();
    if (const auto scale = drawing.HeaderText("$LTSCALE")) {
      double value = 1;
      const std::string_view text = Trimmed(*scale);
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (ec == std::errc() && end == text.data() + text.size() && value > 0 &&
          std::isfinite(value)) {
        line_type_scale_ = value;
      }
    }
  }

  Scene Build() {
    context_.drawing.VisitRecords(
        [this](Section section, std::span<const Tag> tags) { Read(section, tags); });
    DrawPending();
    Definition& model = scene_.definitions[0];
    model.pieces.shrink_to_fit();
    model.points.shrink_to_fit();
    Finish(model);
    scene_.placements.shrink_to_fit();
    return std::move(scene_);
  }

 private:
  void Read(Section section, std::span<const Tag> tags) {
    const std::string_view type = Trimmed(tags.front().value);
    if (section == Section::kTables) {
      if (type == "LAYER") ReadLayer(Record{type, tags.subspan(1)});
      if (type == "LTYPE") ReadLineType(Record{type, tags.subspan(1)});
      return;
    }
    if (section == Section::kBlocks) {
      if (type == "BLOCK") {
        const Fields f(Record{type, tags.subspan(1)}, context_);
        // An external reference's block holds nothing of this drawing.
        const bool external = (f.Int(70, 0) & 4) != 0;
        block_ = external ? nullptr : &blocks_[Folded(Trimmed(f.Text(2)))];
        if (block_ != nullptr) *block_ = Block{f.Point(10), {}, {}};
      } else if (type == "ENDBLK") {
        block_ = nullptr;
      } else if (block_ != nullptr) {
        block_->records.emplace_back(block_->tags.size(), tags.size());
        block_->tags.insert(block_->tags.end(), tags.begin(), tags.end());
      }
      return;
    }
    if (section != Section::kEntities || type == "SECTION" || type == "ENDSEC") return;
    // Model space is drawn as it is read, each entity once what hangs on it
    // has come.
    if (!Follows(type)) DrawPending();
    pending_records_.emplace_back(pending_.size(), tags.size());
    pending_.insert(pending_.end(), tags.begin(), tags.end());
  }

  void DrawPending() {
    if (pending_records_.empty()) return;
    // One entity and what hangs on it: most often a single record.
    if (pending_records_.size() == 1) {
      const std::span<const Tag> tags(pending_);
      entity_.record = Record{Trimmed(tags.front().value), tags.subspan(1)};
      entity_.followers.clear();
      if (!Follows(entity_.record.type)) Draw(entity_, 0, true);
    } else {
      for (const Entity& entity : Grouped(pending_, pending_records_)) Draw(entity, 0, true);
    }
    pending_.clear();
    pending_records_.clear();
  }

  void ReadLayer(const Record& record) {
    const Fields f(record, context_);
    SceneLayer layer;
    layer.name = context_.drawing.Decode(Trimmed(f.Text(2)));
    const int color = f.Int(62, 7);
    layer.on = color >= 0;
    layer.frozen = (f.Int(70, 0) & 1) != 0;
    if (f.Has(420)) {
      layer.rgb = static_cast<std::uint32_t>(f.Int(420, 0)) & 0xFFFFFF;
    } else {
      const int index = std::abs(color);
      layer.rgb = index >= 1 && index <= 255 ? ShownRgb(index) : kBlack;
    }
    const std::string folded = Folded(Trimmed(f.Text(2)));
    const auto [known, added] =
        layer_index_.emplace(folded, static_cast<int>(scene_.layers.size()));
    if (added) {
      scene_.layers.push_back(std::move(layer));
      layer_line_types_.emplace_back();
    } else {
      scene_.layers[static_cast<std::size_t>(known->second)] = std::move(layer);
    }
    layer_line_types_[static_cast<std::size_t>(known->second)] = Folded(Trimmed(f.Text(6)));
  }

  void ReadLineType(const Record& record) {
    const Fields f(record, context_);
    std::vector<double> dashes;
    for (const Tag* tag : f.Kept()) {
      if (tag->code == 49) dashes.push_back(f.Number(*tag));
    }
    any_dashes_ = any_dashes_ || !dashes.empty();
    line_types_[Folded(Trimmed(f.Text(2)))] = std::move(dashes);
  }

  // The pattern an entity is drawn in: its own line type or its layer's,
  // scaled by the drawing's and its own line type scale. A line type by
  // block is drawn unbroken.
  std::uint16_t PatternOf(const Fields& f, int layer) {
    if (!any_dashes_) return 0;
    std::string name = Folded(Trimmed(f.Text(6)));
    if (name.empty() || name == "bylayer") {
      name = layer_line_types_[static_cast<std::size_t>(layer == kInherited ? 0 : layer)];
    }
    const auto found = line_types_.find(name);
    if (found == line_types_.end() || found->second.empty()) return 0;
    const double scale = line_type_scale_ * f.Real(48, 1);
    if (!(scale > 0)) return 0;
    const auto key = std::make_pair(name, scale);
    if (const auto known = pattern_index_.find(key); known != pattern_index_.end()) {
      return known->second;
    }
    if (scene_.patterns.size() > std::numeric_limits<std::uint16_t>::max()) return 0;
    std::vector<double> dashes = found->second;
    for (double& dash : dashes) dash *= scale;
    const auto index = static_cast<std::uint16_t>(scene_.patterns.size());
    scene_.patterns.push_back(std::move(dashes));
    pattern_index_.emplace(key, index);
    return index;
  }

  // The layer of an entity: kInherited for layer 0 inside a block; a layer
  // the table lacks is made, as the CAD program shows it (white, on).
  int LayerOf(const Fields& f, bool top) {
    const std::string_view raw = Trimmed(f.Text(8, "0"));
    if (raw == "0") return top ? 0 : kInherited;
    // Most entities of a map are on the layer of the one before.
    if (raw == last_layer_name_) return last_layer_;
    const std::string name = Folded(raw);
    int index = 0;
    if (const auto found = layer_index_.find(name); found != layer_index_.end()) {
      index = found->second;
    } else {
      index = static_cast<int>(scene_.layers.size());
      scene_.layers.push_back(SceneLayer{context_.drawing.Decode(raw), true, false, kBlack});
      layer_line_types_.emplace_back();
      layer_index_[name] = index;
    }
    last_layer_name_ = raw;
    last_layer_ = index;
    return index;
  }

  Handle HandleOf(std::string_view raw) {
    raw = Trimmed(raw);
    if (raw.empty()) return kNoHandle;
    if (const auto canonical = CanonicalHandle(raw)) return *canonical;
    scene_.odd_handles.emplace_back(raw);
    return kOddHandle | (scene_.odd_handles.size() - 1);
  }

  static void TintOf(const Fields& f, Tint& tint, std::uint32_t& rgb) {
    if (f.Has(420)) {
      tint = Tint::kOwn;
      rgb = static_cast<std::uint32_t>(f.Int(420, 0)) & 0xFFFFFF;
      return;
    }
    const int index = f.Int(62, 256);
    if (index == 0) {
      tint = Tint::kByBlock;
    } else if (index >= 1 && index <= 255) {
      tint = Tint::kOwn;
      rgb = ShownRgb(index);
    } else {
      tint = Tint::kByLayer;
    }
  }

  Definition& Into(int definition) {
    return scene_.definitions[static_cast<std::size_t>(definition)];
  }

  void Draw(const Entity& entity, int definition, bool top) {
    const Fields f(entity.record, context_);
    if (top && f.Int(67, 0) == 1) return;  // paper space
    if (f.Int(60, 0) == 1) return;         // invisible
    Piece piece;
    piece.layer = LayerOf(f, top);
    TintOf(f, piece.tint, piece.rgb);
    if (top) piece.handle = HandleOf(f.Text(5));
    piece.pattern = PatternOf(f, piece.layer);
    const std::string_view type = entity.record.type;
    if (type == "INSERT" || type == "DIMENSION") {
      Reference(entity, f, definition, top, piece);
      return;
    }
    if (type == "LINE") {
      AddStroke(definition, piece, {f.Point(10), f.Point(11)}, false, QTransform());
    } else if (type == "CIRCLE" || type == "ARC") {
      std::vector<QPointF> points;
      const double radius = f.Real(40, 0);
      if (type == "CIRCLE") {
        AppendArc(points, f.Point(10), radius, 0, 2 * std::numbers::pi);
        points.pop_back();  // closed: the last point is the first
      } else {
        const double start = Radians(f.Real(50, 0));
        double sweep = Radians(f.Real(51, 0)) - start;
        while (sweep <= 0) sweep += 2 * std::numbers::pi;
        AppendArc(points, f.Point(10), radius, start, sweep);
      }
      AddStroke(definition, piece, std::move(points), type == "CIRCLE",
                ObjectToWorld(f, f.Real(30, 0)));
    } else if (type == "ELLIPSE") {
      Ellipse(f, definition, piece);
    } else if (type == "LWPOLYLINE") {
      LightPolyline(f, definition, piece);
    } else if (type == "POLYLINE") {
      Polyline(entity, f, definition, piece);
    } else if (type == "SPLINE") {
      Spline(f, definition, piece);
    } else if (type == "HATCH") {
      Hatch(f, definition, piece);
    } else if (type == "POINT") {
      Definition& into = Into(definition);
      piece.dot = true;
      piece.first = static_cast<std::uint32_t>(into.points.size());
      piece.count = 1;
      into.points.push_back(f.Point(10));
      into.pieces.push_back(piece);
    } else if (type == "SOLID" || type == "TRACE") {
      // Its third and fourth corners are given in the order of a Z; a
      // triangle repeats the third.
      const QTransform to_block = ObjectToWorld(f, f.Real(30, 0));
      const QPointF third = f.Point(12);
      AddFill(definition, piece,
              {{to_block.map(f.Point(10)), to_block.map(f.Point(11)),
                to_block.map(f.Has(13) ? f.Point(13) : third), to_block.map(third)}});
    } else if (type == "3DFACE") {
      const QPointF third = f.Point(12);
      AddStroke(definition, piece,
                {f.Point(10), f.Point(11), third, f.Has(13) ? f.Point(13) : third}, true,
                QTransform());
    } else if (type == "TEXT") {
      Text(f, definition, piece, 73);
    } else if (type == "MTEXT") {
      Mtext(f, definition, piece);
    }
  }

  void AddStroke(int definition, Piece piece, std::vector<QPointF> points, bool closed,
                 const QTransform& to_block) {
    if (points.size() < 2) return;
    if (!to_block.isIdentity()) {
      for (QPointF& p : points) p = to_block.map(p);
    }
    Definition& into = Into(definition);
    piece.closed = closed;
    piece.first = static_cast<std::uint32_t>(into.points.size());
    piece.count = static_cast<std::uint32_t>(points.size());
    into.points.insert(into.points.end(), points.begin(), points.end());
    if (points.size() > kCoarsePoints) {
      const std::size_t step = (points.size() + kCoarsePoints - 1) / kCoarsePoints;
      piece.coarse_first = static_cast<std::uint32_t>(into.points.size());
      for (std::size_t i = 0; i < points.size(); i += step) into.points.push_back(points[i]);
      if (!closed && into.points.back() != points.back()) into.points.push_back(points.back());
      piece.coarse_count = static_cast<std::uint32_t>(into.points.size()) - piece.coarse_first;
    }
    into.pieces.push_back(piece);
  }

  void Ellipse(const Fields& f, int definition, const Piece& piece) {
    const QPointF center = f.Point(10);
    const QPointF major = f.Point(11);
    const double ratio = f.Real(40, 1);
    // The minor axis is the extrusion direction cross the major axis.
    const double side = f.Real(230, 1) < 0 ? -1 : 1;
    const QPointF minor(-major.y() * ratio * side, major.x() * ratio * side);
    const double start = f.Real(41, 0);
    double end = f.Real(42, 2 * std::numbers::pi);
    while (end <= start) end += 2 * std::numbers::pi;
    const bool full = end - start >= 2 * std::numbers::pi - 1e-9;
    const int segments = std::max(
        2, static_cast<int>(std::ceil((end - start) / (2 * std::numbers::pi) * kCircleSegments)));
    std::vector<QPointF> points;
    for (int i = 0; i < (full ? segments : segments + 1); ++i) {
      const double t = start + (end - start) * i / segments;
      points.push_back(center + major * std::cos(t) + minor * std::sin(t));
    }
    AddStroke(definition, piece, std::move(points), full, QTransform());
  }

  // Through its fit points when it has them, else the curve of its control
  // points (weights too), sampled evenly between its ends.
  void Spline(const Fields& f, int definition, const Piece& piece) {
    std::vector<QPointF> controls, fits;
    std::vector<double> knots, weights;
    for (const Tag* tag : f.Kept()) {
      switch (tag->code) {
        case 10:
          controls.emplace_back(f.Number(*tag), 0);
          break;
        case 20:
          if (!controls.empty()) controls.back().setY(f.Number(*tag));
          break;
        case 11:
          fits.emplace_back(f.Number(*tag), 0);
          break;
        case 21:
          if (!fits.empty()) fits.back().setY(f.Number(*tag));
          break;
        case 40:
          knots.push_back(f.Number(*tag));
          break;
        case 41:
          weights.push_back(f.Number(*tag));
          break;
        default:
          break;
      }
    }
    const bool closed = (f.Int(70, 0) & 1) != 0;
    const int degree = std::clamp(f.Int(71, 3), 1, 10);
    const std::size_t n = controls.size();
    if (n < 2 || knots.size() != n + static_cast<std::size_t>(degree) + 1) {
      AddStroke(definition, piece, fits.size() >= 2 ? ThroughPoints(fits, closed) : controls,
                closed, QTransform());
      return;
    }
    if (weights.size() != n) weights.assign(n, 1.0);
    const auto p = static_cast<std::size_t>(degree);
    const double first = knots[p];
    const double last = knots[n];
    const std::size_t samples = std::min<std::size_t>(8 * n + 8, 4096);
    std::vector<QPointF> points;
    for (std::size_t s = 0; s <= samples; ++s) {
      const double t =
          first + (last - first) * static_cast<double>(s) / static_cast<double>(samples);
      // de Boor, in homogeneous coordinates.
      std::size_t k = p;
      while (k + 1 < n && knots[k + 1] <= t) ++k;
      std::vector<double> x(p + 1), y(p + 1), w(p + 1);
      for (std::size_t j = 0; j <= p; ++j) {
        const std::size_t i = k - p + j;
        w[j] = weights[i];
        x[j] = controls[i].x() * w[j];
        y[j] = controls[i].y() * w[j];
      }
      for (std::size_t r = 1; r <= p; ++r) {
        for (std::size_t j = p; j >= r; --j) {
          const std::size_t i = k - p + j;
          const double span = knots[i + p + 1 - r] - knots[i];
          const double a = span > 0 ? (t - knots[i]) / span : 0;
          x[j] = (1 - a) * x[j - 1] + a * x[j];
          y[j] = (1 - a) * y[j - 1] + a * y[j];
          w[j] = (1 - a) * w[j - 1] + a * w[j];
        }
      }
      if (w[p] != 0) points.emplace_back(x[p] / w[p], y[p] / w[p]);
    }
    AddStroke(definition, piece, std::move(points), closed, QTransform());
  }

  // A solid hatch is its filled area; a hatch of a pattern shows its
  // boundary.
  void Hatch(const Fields& f, int definition, Piece piece) {
    piece.pattern = 0;
    const std::vector<const Tag*>& tags = f.Kept();
    std::size_t i = 0;
    const auto at = [&](int code) { return i < tags.size() && tags[i]->code == code; };
    const auto number = [&]() { return f.Number(*tags[i++]); };
    const auto point = [&]() {
      const double x = number();
      const double y = at(20) ? number() : 0;
      if (at(30)) ++i;
      return QPointF(x, y);
    };
    while (i < tags.size() && tags[i]->code != 91) ++i;
    if (i >= tags.size()) return;
    const auto paths = static_cast<int>(number());
    const bool solid = f.Int(70, 0) == 1;
    std::vector<std::vector<QPointF>> rings;
    for (int path = 0; path < paths && i < tags.size(); ++path) {
      while (i < tags.size() && !at(92)) ++i;
      if (i >= tags.size()) break;
      const int kind = static_cast<int>(number());
      std::vector<QPointF> ring;
      if ((kind & 2) != 0) {
        const bool bulged = at(72) && number() != 0;
        if (at(73)) ++i;
        const int count = at(93) ? static_cast<int>(number()) : 0;
        std::vector<QPointF> vertices;
        std::vector<double> bulges;
        for (int v = 0; v < count && at(10); ++v) {
          vertices.push_back(point());
          bulges.push_back(bulged && at(42) ? number() : 0);
        }
        ring = Bulged(vertices, bulges, true);
      } else {
        const int edges = at(93) ? static_cast<int>(number()) : 0;
        for (int e = 0; e < edges && at(72); ++e) {
          const int edge = static_cast<int>(number());
          if (edge == 1 && at(10)) {
            const QPointF from = point();
            QPointF to = from;
            if (at(11)) {
              // One after the other: the order in which arguments are
              // evaluated is not the order of the tags.
              to.setX(number());
              to.setY(at(21) ? number() : 0);
            }
            if (ring.empty()) ring.push_back(from);
            ring.push_back(to);
          } else if (edge == 2 && at(10)) {
            const QPointF center = point();
            const double radius = at(40) ? number() : 0;
            const double start = Radians(at(50) ? number() : 0);
            const double end = Radians(at(51) ? number() : 360);
            const bool ccw = !at(73) || number() != 0;
            double sweep = end - start;
            while (sweep <= 0) sweep += 2 * std::numbers::pi;
            AppendArc(ring, center, radius, ccw ? start : -start, ccw ? sweep : -sweep);
          } else {
            // Ellipse and spline edges: their points, a fair outline.
            while (i < tags.size() && !at(72) && !at(92) && !at(97) && !at(75)) {
              if (at(10)) {
                ring.push_back(point());
              } else {
                ++i;
              }
            }
          }
        }
      }
      if (ring.size() >= 2) rings.push_back(std::move(ring));
    }
    if (rings.empty()) return;
    std::vector<PatternLine> pattern;
    if (!solid) {
      // The pattern's lines, as the file has them: already scaled and
      // turned by the hatch's own scale and angle.
      while (i < tags.size() && !at(78)) ++i;
      const int lines = i < tags.size() ? static_cast<int>(number()) : 0;
      for (int l = 0; l < lines && i < tags.size(); ++l) {
        while (i < tags.size() && !at(53)) ++i;
        if (i >= tags.size()) break;
        PatternLine line;
        line.angle = Radians(number());
        if (at(43)) line.base.setX(number());
        if (at(44)) line.base.setY(number());
        if (at(45)) line.offset.setX(number());
        if (at(46)) line.offset.setY(number());
        const int dashes = at(79) ? static_cast<int>(number()) : 0;
        for (int d = 0; d < dashes && at(49); ++d) line.dashes.push_back(number());
        pattern.push_back(std::move(line));
      }
    }
    const QTransform to_block = ObjectToWorld(f, 0);
    if (!solid) {
      for (const std::vector<QPointF>& segment : PatternSegments(rings, pattern)) {
        AddStroke(definition, piece, {to_block.map(segment[0]), to_block.map(segment[1])}, false,
                  QTransform());
      }
    }
    if (!to_block.isIdentity()) {
      for (auto& ring : rings) {
        for (QPointF& p : ring) p = to_block.map(p);
      }
    }
    if (!solid) {
      for (auto& ring : rings) AddStroke(definition, piece, std::move(ring), true, QTransform());
      return;
    }
    AddFill(definition, piece, rings);
  }

  // A filled area: its rings, filled even-odd.
  void AddFill(int definition, Piece piece, const std::vector<std::vector<QPointF>>& rings) {
    Definition& into = Into(definition);
    piece.first = static_cast<std::uint32_t>(into.points.size());
    piece.ring = static_cast<std::uint32_t>(into.ring_sizes.size());
    piece.rings = static_cast<std::uint32_t>(rings.size());
    for (const auto& ring : rings) {
      into.points.insert(into.points.end(), ring.begin(), ring.end());
      into.ring_sizes.push_back(static_cast<std::uint32_t>(ring.size()));
    }
    piece.count = static_cast<std::uint32_t>(into.points.size()) - piece.first;
    into.fills = true;
    into.pieces.push_back(piece);
  }

  void LightPolyline(const Fields& f, int definition, Piece piece) {
    std::vector<QPointF> vertices;
    std::vector<double> bulges;
    double width = 0;
    for (const Tag* tag : f.Kept()) {
      if (tag->code == 43 || tag->code == 40 || tag->code == 41) {
        width = std::max(width, f.Number(*tag));
      } else if (tag->code == 10) {
        vertices.emplace_back(f.Number(*tag), 0);
        bulges.push_back(0);
      } else if (tag->code == 20 && !vertices.empty()) {
        vertices.back().setY(f.Number(*tag));
      } else if (tag->code == 42 && !bulges.empty()) {
        bulges.back() = f.Number(*tag);
      }
    }
    const bool closed = (f.Int(70, 0) & 1) != 0;
    piece.width = static_cast<float>(width);
    AddStroke(definition, piece, Bulged(vertices, bulges, closed), closed,
              ObjectToWorld(f, f.Real(38, 0)));
  }

  void Polyline(const Entity& entity, const Fields& f, int definition, Piece piece) {
    const int flags = f.Int(70, 0);
    if ((flags & (16 | 64)) != 0) return;  // meshes and polyface meshes
    std::vector<QPointF> vertices;
    std::vector<double> bulges;
    // Widths of its own and of its vertices: it is drawn as wide as the widest.
    double width = std::max(f.Real(40, 0), f.Real(41, 0));
    for (const Record& record : entity.followers) {
      if (record.type != "VERTEX") continue;
      const Fields v(record, context_);
      if ((v.Int(70, 0) & 16) != 0) continue;  // a spline's control point
      vertices.push_back(v.Point(10));
      bulges.push_back(v.Real(42, 0));
      width = std::max({width, v.Real(40, 0), v.Real(41, 0)});
    }
    piece.width = static_cast<float>(width);
    const bool closed = (flags & 1) != 0;
    const bool in_3d = (flags & 8) != 0;
    AddStroke(definition, piece, Bulged(vertices, bulges, closed), closed,
              in_3d ? QTransform() : ObjectToWorld(f, f.Real(30, 0)));
  }

  static std::vector<QPointF> Bulged(const std::vector<QPointF>& vertices,
                                     const std::vector<double>& bulges, bool closed) {
    std::vector<QPointF> points;
    if (vertices.empty()) return points;
    points.push_back(vertices[0]);
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
      AppendBulge(points, vertices[i], vertices[i + 1], bulges[i]);
    }
    if (closed && vertices.size() > 2 && std::abs(bulges.back()) > 1e-9) {
      AppendBulge(points, vertices.back(), vertices.front(), bulges.back());
      points.pop_back();  // the closing segment joins the first point again
    }
    return points;
  }

  void AddLabel(int definition, Piece piece, Label label) {
    Definition& into = Into(definition);
    piece.label = static_cast<int>(into.labels.size());
    into.labels.push_back(std::move(label));
    into.pieces.push_back(piece);
  }

  // TEXT and ATTRIB; they differ in the code of the vertical alignment.
  void Text(const Fields& f, int definition, const Piece& piece, int upright_code) {
    const std::string text = WithoutControlCodes(f.Decoded(1));
    const double height = f.Real(40, 1);
    if (Trimmed(text).empty() || height <= 0) return;
    const int across = f.Int(72, 0);
    const int upright = f.Int(upright_code, 0);
    Label label;
    label.lines = {text};
    QPointF at = f.Point(10);
    double rotation = Radians(f.Real(50, 0));
    double width_factor = f.Real(41, 1);
    if (across == 3 || across == 5) {
      // Aligned and fitted text run from the first to the second point.
      const QPointF run = f.Point(11) - at;
      const double length = std::hypot(run.x(), run.y());
      if (length > 0) {
        rotation = std::atan2(run.y(), run.x());
        label.fit_width = length / height;
        width_factor = 1;
      }
    } else if (across != 0 || upright != 0) {
      at = f.Point(11);
      label.across = across == 1 || across == 4 ? Label::Across::kCenter
                     : across == 2              ? Label::Across::kRight
                                                : Label::Across::kLeft;
      label.upright = across == 4    ? Label::Upright::kMiddle
                      : upright == 1 ? Label::Upright::kBottom
                      : upright == 2 ? Label::Upright::kMiddle
                      : upright == 3 ? Label::Upright::kTop
                                     : Label::Upright::kBaseline;
    }
    const int generation = f.Int(71, 0);
    QTransform frame;
    frame.scale(height * width_factor * ((generation & 2) != 0 ? -1 : 1),
                height * ((generation & 4) != 0 ? -1 : 1));
    frame *= QTransform().rotateRadians(rotation);
    frame *= QTransform::fromTranslate(at.x(), at.y());
    label.frame = frame * ObjectToWorld(f, f.Real(30, 0));
    AddLabel(definition, piece, std::move(label));
  }

  void Mtext(const Fields& f, int definition, const Piece& piece) {
    std::string raw;
    for (const Tag* tag : f.Kept()) {
      if (tag->code == 3 || tag->code == 1) raw += context_.drawing.Decode(tag->value);
    }
    const double height = f.Real(40, 1);
    if (Trimmed(raw).empty() || height <= 0) return;
    Label label;
    label.lines = MtextLines(raw);
    label.line_pitch = 5.0 / 3.0 * f.Real(44, 1);
    label.wrap_width = std::max(0.0, f.Real(41, 0)) / height;
    const int attachment = std::clamp(f.Int(71, 1), 1, 9);
    label.across = static_cast<Label::Across>((attachment - 1) % 3);
    label.upright = attachment <= 3   ? Label::Upright::kTop
                    : attachment <= 6 ? Label::Upright::kMiddle
                                      : Label::Upright::kBottom;
    // The direction of the text is a world vector; without one, the rotation
    // is an angle in the entity's own plane.
    QPointF direction;
    if (f.Has(11)) {
      direction = f.Point(11);
    } else {
      const double rotation = Radians(f.Real(50, 0));
      const QTransform plane = ObjectToWorld(f, 0);
      direction = plane.map(QPointF(std::cos(rotation), std::sin(rotation))) - plane.map(QPointF());
    }
    const double length = std::hypot(direction.x(), direction.y());
    if (length < 1e-12)
      direction = QPointF(1, 0);
    else
      direction /= length;
    const QPointF at = f.Point(10);
    label.frame = QTransform(direction.x() * height, direction.y() * height,
                             -direction.y() * height, direction.x() * height, at.x(), at.y());
    AddLabel(definition, piece, std::move(label));
  }

  // The definition of a block, prepared on first use; none for a block the
  // drawing lacks or one that refers to itself.
  std::optional<int> DefinitionOf(std::string_view name) {
    // The references of a map are mostly to the block of the one before.
    if (last_block_ >= 0 && name == last_block_name_) return last_block_;
    const std::string folded = Folded(Trimmed(name));
    if (const auto known = definition_index_.find(folded); known != definition_index_.end()) {
      last_block_name_ = name;
      last_block_ = known->second;
      return known->second;
    }
    const auto found = blocks_.find(folded);
    if (found == blocks_.end() || preparing_.count(folded) != 0) return std::nullopt;
    if (preparing_.size() >= kMaxDepth) return std::nullopt;
    preparing_.insert(folded);
    const int index = static_cast<int>(scene_.definitions.size());
    scene_.definitions.emplace_back();
    scene_.definitions.back().name = context_.drawing.Decode(Trimmed(name));
    inners_.emplace_back();
    const Block& block = found->second;
    for (const Entity& child : Grouped(block.tags, block.records)) Draw(child, index, false);
    // The base point is the block's origin for every reference.
    if (block.base != QPointF()) {
      const QTransform to_base = QTransform::fromTranslate(-block.base.x(), -block.base.y());
      for (QPointF& p : Into(index).points) p = to_base.map(p);
      for (Label& label : Into(index).labels) label.frame *= to_base;
      for (Inner& inner : inners_[static_cast<std::size_t>(index)]) inner.to_parent *= to_base;
    }
    Finish(Into(index));
    preparing_.erase(folded);
    definition_index_[folded] = index;
    return index;
  }

  // Roughly: a capital height a character, wide enough on every side for
  // any alignment; a paragraph text a line more for every width its lines
  // may need when broken.
  static QRectF LabelBox(const Label& label) {
    std::size_t longest = 1;
    double lines = 0;
    for (const std::string& line : label.lines) {
      longest = std::max(longest, line.size());
      const auto size = static_cast<double>(std::max<std::size_t>(line.size(), 1));
      lines += label.wrap_width > 0 ? std::ceil(size / label.wrap_width) : 1;
    }
    const double width = label.fit_width > 0 ? label.fit_width : static_cast<double>(longest);
    const double depth = 2 * lines * label.line_pitch;
    return label.frame.mapRect(QRectF(-width, -depth, 2 * width, 2 * depth));
  }

  // The bounds of a definition's strokes and dots, and roughly of its labels.
  static void Finish(Definition& definition) {
    double left = std::numeric_limits<double>::infinity(), right = -left, bottom = left,
           top = -left;
    for (Piece& piece : definition.pieces) {
      if (piece.label >= 0) {
        piece.bounds = LabelBox(definition.labels[static_cast<std::size_t>(piece.label)]);
      } else {
        double l = std::numeric_limits<double>::infinity(), r = -l, b = l, t = -l;
        const QPointF* points = definition.PointsOf(piece);
        for (std::uint32_t i = 0; i < piece.count; ++i) {
          const QPointF p = points[i];
          if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
          l = std::min(l, p.x());
          r = std::max(r, p.x());
          b = std::min(b, p.y());
          t = std::max(t, p.y());
        }
        piece.bounds = l > r ? QRectF() : QRectF(QPointF(l, b), QPointF(r, t));
        if (l > r) continue;
      }
      left = std::min(left, piece.bounds.left());
      right = std::max(right, piece.bounds.right());
      bottom = std::min(bottom, piece.bounds.top());
      top = std::max(top, piece.bounds.bottom());
    }
    definition.bounds =
        left > right ? QRectF() : QRectF(QPointF(left, bottom), QPointF(right, top));
  }

  // A block reference, or a dimension, which shows its anonymous block as
  // it stands; its attributes are pieces of the definition that holds it.
  void Reference(const Entity& entity, const Fields& f, int definition, bool top,
                 const Piece& reference) {
    Inner inner;
    inner.layer = reference.layer;
    inner.tint = reference.tint;
    inner.rgb = reference.rgb;
    inner.handle = reference.handle;
    if (const auto block = DefinitionOf(f.Text(2))) {
      inner.definition = *block;
      // Model space is placed as it is read; a block's references wait
      // for the references to the block.
      const auto add = [&](const Inner& placed) {
        if (definition == 0) {
          Flatten(Child(placed, scene_.placements.front(), 0), placed.to_parent, 1);
        } else {
          inners_[static_cast<std::size_t>(definition)].push_back(placed);
        }
      };
      if (entity.record.type == "DIMENSION") {
        add(inner);
      } else {
        const double rotation = f.Real(50, 0);
        const QTransform placed =
            QTransform::fromScale(f.Real(41, 1), f.Real(42, 1)) * QTransform().rotate(rotation);
        const QTransform to_parent = ObjectToWorld(f, f.Real(30, 0));
        const QPointF at = f.Point(10);
        const int columns = std::max(1, f.Int(70, 1));
        const int rows = std::max(1, f.Int(71, 1));
        const QTransform turn = QTransform().rotate(rotation);
        for (int row = 0; row < rows; ++row) {
          for (int column = 0; column < columns; ++column) {
            const QPointF offset = turn.map(QPointF(column * f.Real(44, 0), row * f.Real(45, 0)));
            inner.to_parent = placed *
                              QTransform::fromTranslate(at.x() + offset.x(), at.y() + offset.y()) *
                              to_parent;
            add(inner);
          }
        }
      }
    }
    // Attributes stand in the reference's own coordinates.
    for (const Record& record : entity.followers) {
      if (record.type != "ATTRIB") continue;
      const Fields a(record, context_);
      if ((a.Int(70, 0) & 1) != 0 || a.Int(60, 0) == 1) continue;  // invisible
      Piece piece;
      piece.layer = LayerOf(a, top);
      TintOf(a, piece.tint, piece.rgb);
      if (piece.layer == kInherited) piece.layer = reference.layer;
      if (piece.tint == Tint::kByBlock) {
        piece.tint = reference.tint;
        piece.rgb = reference.rgb;
      }
      piece.gate = reference.layer;
      Text(a, definition, piece, 74);
    }
  }

  // The placement of a reference held by `parent`, without its mapping.
  Placement Child(const Inner& inner, const Placement& parent, std::uint32_t parent_index) const {
    Placement child;
    child.definition = static_cast<std::uint32_t>(inner.definition);
    child.layer = inner.layer == kInherited ? parent.layer : inner.layer;
    child.handle = inner.handle == kNoHandle ? parent.handle : inner.handle;
    child.parent = parent_index;
    switch (inner.tint) {
      case Tint::kOwn:
        child.by_block = inner.rgb;
        break;
      case Tint::kByBlock:
        child.by_block = parent.by_block;
        break;
      case Tint::kByLayer:
        child.by_block = scene_.layers[static_cast<std::size_t>(child.layer)].rgb;
        break;
    }
    return child;
  }

  // A placement and every reference below it, at any depth, as placements
  // of their own in world coordinates.
  void Flatten(Placement placement, const QTransform& to_world, int depth) {
    if (scene_.placements.size() >= kMaxPlacements) return;
    placement.m11 = static_cast<float>(to_world.m11());
    placement.m12 = static_cast<float>(to_world.m12());
    placement.m21 = static_cast<float>(to_world.m21());
    placement.m22 = static_cast<float>(to_world.m22());
    placement.dx = to_world.dx();
    placement.dy = to_world.dy();
    const auto own = static_cast<std::uint32_t>(scene_.placements.size());
    scene_.placements.push_back(placement);
    if (depth >= kMaxDepth) return;
    for (const Inner& inner : inners_[placement.definition]) {
      Flatten(Child(inner, placement, own), inner.to_parent * to_world, depth + 1);
    }
  }

  Context context_;
  std::unordered_map<std::string, int> layer_index_;
  std::vector<std::string> layer_line_types_;  // by layer index, folded
  std::unordered_map<std::string, std::vector<double>> line_types_;
  std::map<std::pair<std::string, double>, std::uint16_t> pattern_index_;
  double line_type_scale_ = 1;
  bool any_dashes_ = false;
  std::string_view last_layer_name_;
  int last_layer_ = 0;
  std::unordered_map<std::string, Block> blocks_;
  Block* block_ = nullptr;  // the block being read
  std::vector<Tag> pending_;
  std::vector<std::pair<std::size_t, std::size_t>> pending_records_;
  Entity entity_;
  std::string_view last_block_name_;
  int last_block_ = -1;
  std::unordered_map<std::string, int> definition_index_;
  std::unordered_set<std::string> preparing_;
  std::vector<std::vector<Inner>> inners_;  // per definition
  Scene scene_;
};

}  // namespace

bool Scene::Hidden(const Placement& placement) const {
  // The first placement is model space itself, which no layer hides.
  const Placement* at = &placement;
  while (at != &placements.front()) {
    if (layers[static_cast<std::size_t>(at->layer)].frozen) return true;
    at = &placements[at->parent];
  }
  return false;
}

bool Scene::Shows(const Piece& piece, const Placement& placement) const {
  const SceneLayer& layer = layers[static_cast<std::size_t>(LayerOf(piece, placement))];
  if (piece.gate >= 0 && layers[static_cast<std::size_t>(piece.gate)].frozen) return false;
  return layer.on && !layer.frozen;
}

std::uint32_t Scene::Rgb(const Piece& piece, const Placement& placement) const {
  switch (piece.tint) {
    case Tint::kOwn:
      return piece.rgb;
    case Tint::kByBlock:
      return placement.by_block;
    case Tint::kByLayer:
      break;
  }
  return layers[static_cast<std::size_t>(LayerOf(piece, placement))].rgb;
}

QRectF Scene::BoundsOf(const Placement& placement) const {
  const QRectF& bounds = DefinitionOf(placement).bounds;
  return bounds.isNull() ? QRectF() : placement.ToWorld().mapRect(bounds);
}

std::string Scene::HandleText(Handle handle) const {
  if (handle == kNoHandle) return {};
  if ((handle & kOddHandle) != 0) return odd_handles[handle & ~kOddHandle];
  char buffer[20];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, handle, 16);
  std::string text(buffer, end);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

Handle Scene::HandleOf(std::string_view text) const {
  if (const auto canonical = CanonicalHandle(text)) return *canonical;
  for (std::size_t i = 0; i < odd_handles.size(); ++i) {
    if (odd_handles[i] == text) return kOddHandle | i;
  }
  return kNoHandle;
}

std::uint32_t ShownRgb(int index) {
  return index == 7 ? kBlack : aci::AciRgb(index);
}

Scene SceneOf(const dxf::Drawing& drawing) {
  return Builder(drawing).Build();
}

}  // namespace arv::picture
