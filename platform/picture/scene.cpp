#include "platform/picture/scene.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "platform/aci/aci.h"
#include "src/base/error.h"

namespace arv::picture {

namespace {

// Deeper nesting than this is taken for a block that refers to itself.
constexpr int kMaxDepth = 16;
// Segments of a full circle; arcs get their share.
constexpr int kCircleSegments = 72;
constexpr std::uint32_t kBlack = 0x000000;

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

// The tags of a record that carry its own data: application groups (102),
// extended data (1001 on) and an MTEXT's embedded object (101 on) left out.
class Fields {
 public:
  Fields(const Record& record, const std::string& file) : file_(file) {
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
  std::string_view Text(int code, std::string_view fallback = {}) const {
    const Tag* tag = Find(code);
    return tag != nullptr ? std::string_view(tag->value) : fallback;
  }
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
      throw base::Error(file_ + ", line " + std::to_string(tag.line) + ": the value \"" +
                        tag.value + "\" of group code " + std::to_string(tag.code) +
                        " is not a number");
    }
    return value;
  }

 private:
  const std::string& file_;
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

void AppendArc(std::vector<QPointF>& points, QPointF center, double radius, double start,
               double sweep) {
  const int segments = std::max(
      2, static_cast<int>(std::ceil(std::abs(sweep) / (2 * std::numbers::pi) * kCircleSegments)));
  for (int i = 0; i <= segments; ++i) {
    const double angle = start + sweep * i / segments;
    points.emplace_back(center.x() + radius * std::cos(angle),
                        center.y() + radius * std::sin(angle));
  }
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
  const double included = 4 * std::atan(bulge);
  const double radius = length / (2 * std::sin(included / 2));
  // The center lies on the chord's perpendicular bisector.
  const double offset = radius * std::cos(included / 2);
  const QPointF middle = (from + to) / 2;
  const QPointF normal(-chord.y() / length, chord.x() / length);
  const QPointF center = middle + normal * offset;
  const double start = std::atan2(from.y() - center.y(), from.x() - center.x());
  std::vector<QPointF> arc;
  AppendArc(arc, center, std::abs(radius), start, included);
  points.insert(points.end(), arc.begin() + 1, arc.end() - 1);
  points.push_back(to);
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

struct Layer {
  bool on = true;
  bool frozen = false;
  std::uint32_t rgb = kBlack;
};

struct Block {
  QPointF base;
  std::vector<Entity> entities;
};

// Where an entity is drawn from: the transformation of the references that
// place it, the layer its layer-0 content takes and the colour its by-block
// content takes.
struct Context {
  QTransform to_world;
  const Layer* inherited = nullptr;
  std::uint32_t by_block = kBlack;
  int depth = 0;
};

class Builder {
 public:
  Builder(const std::vector<Tag>& tags, const std::string& file) : file_(file) { Read(tags); }

  Scene Build() {
    const Context top;
    for (const Entity& entity : model_) Draw(entity, top);
    return std::move(scene_);
  }

 private:
  void Read(const std::vector<Tag>& tags) {
    std::vector<Record> records;
    for (std::size_t i = 0; i < tags.size();) {
      std::size_t end = i + 1;
      while (end < tags.size() && tags[end].code != 0) ++end;
      if (tags[i].code == 0) {
        records.push_back(
            Record{Trimmed(tags[i].value), std::span<const Tag>(tags).subspan(i + 1, end - i - 1)});
      }
      i = end;
    }

    std::string section;
    Block* block = nullptr;
    std::vector<Record> pending;  // entities of the section or block being read
    const auto flush = [&](std::vector<Entity>& into) {
      for (const Record& record : pending) {
        if (record.type == "VERTEX" || record.type == "ATTRIB") {
          if (!into.empty()) into.back().followers.push_back(record);
        } else if (record.type != "SEQEND") {
          into.push_back(Entity{record, {}});
        }
      }
      pending.clear();
    };
    for (const Record& record : records) {
      if (record.type == "SECTION") {
        const Fields f(record, file_);
        section = Trimmed(f.Text(2));
      } else if (record.type == "ENDSEC") {
        if (section == "ENTITIES") flush(model_);
        section.clear();
      } else if (section == "TABLES" && record.type == "LAYER") {
        ReadLayer(record);
      } else if (section == "BLOCKS" && record.type == "BLOCK") {
        const Fields f(record, file_);
        // An external reference's block holds nothing of this drawing.
        const bool external = (f.Int(70, 0) & 4) != 0;
        block = external ? nullptr : &blocks_[Folded(f.Text(2))];
        if (block != nullptr) *block = Block{f.Point(10), {}};
        pending.clear();
      } else if (section == "BLOCKS" && record.type == "ENDBLK") {
        if (block != nullptr) flush(block->entities);
        block = nullptr;
        pending.clear();
      } else if (section == "ENTITIES" || (section == "BLOCKS" && block != nullptr)) {
        pending.push_back(record);
      }
    }
  }

  void ReadLayer(const Record& record) {
    const Fields f(record, file_);
    Layer layer;
    const int color = f.Int(62, 7);
    layer.on = color >= 0;
    layer.frozen = (f.Int(70, 0) & 1) != 0;
    if (f.Has(420)) {
      layer.rgb = static_cast<std::uint32_t>(f.Int(420, 0)) & 0xFFFFFF;
    } else {
      const int index = std::abs(color);
      layer.rgb = index >= 1 && index <= 255 ? ShownRgb(index) : kBlack;
    }
    layers_[Folded(f.Text(2))] = layer;
  }

  const Layer& LayerOf(const Fields& f, const Context& context) const {
    const std::string name = Folded(Trimmed(f.Text(8, "0")));
    if (name == "0" && context.inherited != nullptr) return *context.inherited;
    const auto found = layers_.find(name);
    return found != layers_.end() ? found->second : default_layer_;
  }

  static std::uint32_t ColorOf(const Fields& f, const Layer& layer, const Context& context) {
    if (f.Has(420)) return static_cast<std::uint32_t>(f.Int(420, 0)) & 0xFFFFFF;
    const int index = f.Int(62, 256);
    if (index == 0) return context.by_block;
    if (index >= 1 && index <= 255) return ShownRgb(index);
    return layer.rgb;
  }

  void Draw(const Entity& entity, const Context& context) {
    const Fields f(entity.record, file_);
    if (context.depth == 0 && f.Int(67, 0) == 1) return;  // paper space
    if (f.Int(60, 0) == 1) return;                        // invisible
    const Layer& layer = LayerOf(f, context);
    if (layer.frozen) return;
    const std::uint32_t rgb = ColorOf(f, layer, context);
    const std::string_view type = entity.record.type;
    // A reference on a layer that is off still shows what its block holds
    // on other layers.
    if (type == "INSERT" || type == "DIMENSION") {
      Reference(entity, f, context, layer, rgb);
      return;
    }
    if (!layer.on) return;
    if (type == "LINE") {
      AddStroke({f.Point(10), f.Point(11)}, false, context.to_world, rgb);
    } else if (type == "CIRCLE" || type == "ARC") {
      std::vector<QPointF> points;
      const double radius = f.Real(40, 0);
      if (type == "CIRCLE") {
        AppendArc(points, f.Point(10), radius, 0, 2 * std::numbers::pi);
      } else {
        const double start = Radians(f.Real(50, 0));
        double sweep = Radians(f.Real(51, 0)) - start;
        while (sweep <= 0) sweep += 2 * std::numbers::pi;
        AppendArc(points, f.Point(10), radius, start, sweep);
      }
      AddStroke(points, type == "CIRCLE", ObjectToWorld(f, f.Real(30, 0)) * context.to_world, rgb);
    } else if (type == "ELLIPSE") {
      Ellipse(f, context, rgb);
    } else if (type == "LWPOLYLINE") {
      LightPolyline(f, context, rgb);
    } else if (type == "POLYLINE") {
      Polyline(entity, f, context, rgb);
    } else if (type == "POINT") {
      scene_.dots.push_back(Dot{context.to_world.map(f.Point(10)), rgb});
    } else if (type == "TEXT") {
      Text(f, context, rgb, 73);
    } else if (type == "MTEXT") {
      Mtext(f, context, rgb);
    }
  }

  void AddStroke(std::vector<QPointF> points, bool closed, const QTransform& to_world,
                 std::uint32_t rgb) {
    if (points.size() < 2) return;
    for (QPointF& p : points) p = to_world.map(p);
    scene_.strokes.push_back(Stroke{std::move(points), closed, rgb});
  }

  void Ellipse(const Fields& f, const Context& context, std::uint32_t rgb) {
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
    AddStroke(points, full, context.to_world, rgb);
  }

  void LightPolyline(const Fields& f, const Context& context, std::uint32_t rgb) {
    std::vector<QPointF> vertices;
    std::vector<double> bulges;
    for (const Tag* tag : f.Kept()) {
      if (tag->code == 10) {
        vertices.emplace_back(f.Number(*tag), 0);
        bulges.push_back(0);
      } else if (tag->code == 20 && !vertices.empty()) {
        vertices.back().setY(f.Number(*tag));
      } else if (tag->code == 42 && !bulges.empty()) {
        bulges.back() = f.Number(*tag);
      }
    }
    const bool closed = (f.Int(70, 0) & 1) != 0;
    AddStroke(Bulged(vertices, bulges, closed), closed,
              ObjectToWorld(f, f.Real(38, 0)) * context.to_world, rgb);
  }

  void Polyline(const Entity& entity, const Fields& f, const Context& context, std::uint32_t rgb) {
    const int flags = f.Int(70, 0);
    if ((flags & (16 | 64)) != 0) return;  // meshes and polyface meshes
    std::vector<QPointF> vertices;
    std::vector<double> bulges;
    for (const Record& record : entity.followers) {
      if (record.type != "VERTEX") continue;
      const Fields v(record, file_);
      if ((v.Int(70, 0) & 16) != 0) continue;  // a spline's control point
      vertices.push_back(v.Point(10));
      bulges.push_back(v.Real(42, 0));
    }
    const bool closed = (flags & 1) != 0;
    const bool in_3d = (flags & 8) != 0;
    const QTransform to_parent = in_3d ? QTransform() : ObjectToWorld(f, f.Real(30, 0));
    AddStroke(Bulged(vertices, bulges, closed), closed, to_parent * context.to_world, rgb);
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

  // TEXT and ATTRIB; they differ in the code of the vertical alignment.
  void Text(const Fields& f, const Context& context, std::uint32_t rgb, int upright_code) {
    const std::string text = WithoutControlCodes(f.Text(1));
    const double height = f.Real(40, 1);
    if (Trimmed(text).empty() || height <= 0) return;
    const int across = f.Int(72, 0);
    const int upright = f.Int(upright_code, 0);
    Label label;
    label.lines = {text};
    label.rgb = rgb;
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
    label.frame = frame * ObjectToWorld(f, f.Real(30, 0)) * context.to_world;
    scene_.labels.push_back(std::move(label));
  }

  void Mtext(const Fields& f, const Context& context, std::uint32_t rgb) {
    std::string raw;
    for (const Tag* tag : f.Kept()) {
      if (tag->code == 3 || tag->code == 1) raw += tag->value;
    }
    const double height = f.Real(40, 1);
    if (Trimmed(raw).empty() || height <= 0) return;
    Label label;
    label.lines = MtextLines(raw);
    label.rgb = rgb;
    label.line_pitch = 5.0 / 3.0 * f.Real(44, 1);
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
                             -direction.y() * height, direction.x() * height, at.x(), at.y()) *
                  context.to_world;
    scene_.labels.push_back(std::move(label));
  }

  // A block reference, or a dimension, which shows its anonymous block as
  // it stands.
  void Reference(const Entity& entity, const Fields& f, const Context& context, const Layer& layer,
                 std::uint32_t rgb) {
    if (context.depth >= kMaxDepth) return;
    const auto found = blocks_.find(Folded(Trimmed(f.Text(2))));
    Context inner{QTransform(), &layer, rgb, context.depth + 1};
    if (found != blocks_.end()) {
      const Block& block = found->second;
      if (entity.record.type == "DIMENSION") {
        inner.to_world = context.to_world;
        for (const Entity& child : block.entities) Draw(child, inner);
      } else {
        const double rotation = f.Real(50, 0);
        const QTransform placed = QTransform::fromTranslate(-block.base.x(), -block.base.y()) *
                                  QTransform::fromScale(f.Real(41, 1), f.Real(42, 1)) *
                                  QTransform().rotate(rotation);
        const QTransform to_world = ObjectToWorld(f, f.Real(30, 0)) * context.to_world;
        const QPointF at = f.Point(10);
        const int columns = std::max(1, f.Int(70, 1));
        const int rows = std::max(1, f.Int(71, 1));
        const QTransform turn = QTransform().rotate(rotation);
        for (int row = 0; row < rows; ++row) {
          for (int column = 0; column < columns; ++column) {
            const QPointF offset = turn.map(QPointF(column * f.Real(44, 0), row * f.Real(45, 0)));
            inner.to_world = placed *
                             QTransform::fromTranslate(at.x() + offset.x(), at.y() + offset.y()) *
                             to_world;
            for (const Entity& child : block.entities) Draw(child, inner);
          }
        }
      }
    }
    // Attributes stand in the reference's own coordinates.
    Context attributes{context.to_world, &layer, rgb, context.depth + 1};
    for (const Record& record : entity.followers) {
      if (record.type != "ATTRIB") continue;
      const Fields a(record, file_);
      if ((a.Int(70, 0) & 1) != 0 || a.Int(60, 0) == 1) continue;  // invisible
      const Layer& attribute_layer = LayerOf(a, attributes);
      if (!attribute_layer.on || attribute_layer.frozen) continue;
      Text(a, attributes, ColorOf(a, attribute_layer, attributes), 74);
    }
  }

  const std::string& file_;
  std::unordered_map<std::string, Layer> layers_;
  std::unordered_map<std::string, Block> blocks_;
  std::vector<Entity> model_;
  Layer default_layer_;
  Scene scene_;
};

}  // namespace

std::uint32_t ShownRgb(int index) {
  return index == 7 ? kBlack : aci::AciRgb(index);
}

Scene BuildScene(const std::vector<Tag>& tags, const std::string& name) {
  return Builder(tags, name).Build();
}

}  // namespace arv::picture
