#include "platform/picture/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include <QFontMetricsF>
#include <QImage>
#include <QPolygonF>

#include "platform/picture/dxf_reader.h"

namespace arv::picture {

namespace {

// Wide enough that every line has pixels of its full colour.
constexpr double kPenWidth = 2.0;
// Fonts are laid out at this size and scaled to the drawing's text heights.
constexpr double kLayoutPixels = 100.0;
// Text smaller than this (capital height in pixels) is not legible.
constexpr double kSmallestText = 1.0;

}  // namespace

QFont TextFont(double pixel_size) {
  QFont font;
  font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(static_cast<int>(std::lround(pixel_size)));
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QColor Color(std::uint32_t rgb) {
  return QColor::fromRgb(static_cast<QRgb>(0xFF000000U | rgb));
}

namespace {

struct Extents {
  double left = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  double bottom = std::numeric_limits<double>::infinity();
  double top = -std::numeric_limits<double>::infinity();

  bool Empty() const { return left > right; }
  void Add(QPointF p) {
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return;
    left = std::min(left, p.x());
    right = std::max(right, p.x());
    bottom = std::min(bottom, p.y());
    top = std::max(top, p.y());
  }
};

// Where each line of a label stands: font pixels (y down) to world.
class LabelLayout {
 public:
  explicit LabelLayout(const QFontMetricsF& metrics) : metrics_(metrics) {}

  std::vector<QTransform> Lines(const Label& label) const {
    const double unit = 1.0 / metrics_.capHeight();  // text units per font pixel
    const double count = static_cast<double>(label.lines.size());
    const double block_bottom = -(count - 1) * label.line_pitch;
    double shift = 0;  // of the first baseline
    switch (label.upright) {
      case Label::Upright::kBaseline:
        break;
      case Label::Upright::kTop:
        shift = -1;
        break;
      case Label::Upright::kMiddle:
        shift = -(1 + block_bottom) / 2;
        break;
      case Label::Upright::kBottom:
        shift = -block_bottom + metrics_.descent() * unit;
        break;
    }
    std::vector<QTransform> lines;
    for (std::size_t i = 0; i < label.lines.size(); ++i) {
      const double advance =
          metrics_.horizontalAdvance(QString::fromStdString(label.lines[i])) * unit;
      const double stretch = label.fit_width > 0 && advance > 0 ? label.fit_width / advance : 1;
      const double width = advance * stretch;
      const double x = label.across == Label::Across::kCenter  ? -width / 2
                       : label.across == Label::Across::kRight ? -width
                                                               : 0;
      const double y = shift - static_cast<double>(i) * label.line_pitch;
      lines.push_back(QTransform(unit * stretch, 0, 0, -unit, x, y) * label.frame);
    }
    return lines;
  }

  // The box of a line in font pixels.
  QRectF Box(const std::string& line) const {
    const double advance = metrics_.horizontalAdvance(QString::fromStdString(line));
    return QRectF(0, -metrics_.ascent(), advance, metrics_.ascent() + metrics_.descent());
  }

  double CapHeight() const { return metrics_.capHeight(); }

 private:
  const QFontMetricsF& metrics_;
};

// What shows of the scene: strokes and dots by their points, labels by the
// boxes of their lines.
Extents ExtentsOf(const Scene& scene, const LabelLayout& layout) {
  Extents extents;
  for (const Placement& placement : scene.placements) {
    if (scene.Hidden(placement)) continue;
    const Definition& definition =
        scene.definitions[static_cast<std::size_t>(placement.definition)];
    for (const Piece& piece : definition.pieces) {
      if (!scene.Shows(piece, placement)) continue;
      if (piece.label < 0) {
        if (piece.bounds.isNull() && !piece.points.empty()) {
          extents.Add(placement.to_world.map(piece.points.front()));
          continue;
        }
        const QRectF box = placement.to_world.mapRect(piece.bounds);
        extents.Add(box.topLeft());
        extents.Add(box.bottomRight());
        continue;
      }
      const Label& label = definition.labels[static_cast<std::size_t>(piece.label)];
      const std::vector<QTransform> lines = layout.Lines(label);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const QRectF box = layout.Box(label.lines[i]);
        const QTransform to_world = lines[i] * placement.to_world;
        for (const QPointF& corner :
             {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
          extents.Add(to_world.map(corner));
        }
      }
    }
  }
  return extents;
}

// A placement smaller than this (its larger side, in pixels) is one dot;
// below the second it is painted once per look (block, size, turn, colours)
// into a small image that is then copied to each place; below the third,
// its strokes are drawn with their coarse points.
constexpr double kDotPixels = 2.0;
constexpr double kSpritePixels = 40.0;
constexpr double kCoarsePixels = 24.0;
constexpr std::size_t kSpritePieces = 8;
constexpr std::size_t kMaxSprites = 4096;

// What makes two small placements look the same: their block, the linear
// part of their mapping to pixels (to a fraction of a percent) and the
// colour of each piece (0 for one that does not show).
struct Look {
  int definition = 0;
  std::array<long, 5> linear{};
  std::array<std::uint32_t, kSpritePieces> colors{};
  bool operator==(const Look&) const = default;
};

struct LookHash {
  std::size_t operator()(const Look& look) const {
    std::size_t h = std::hash<int>()(look.definition);
    for (const long v : look.linear) h = h * 1000003u ^ std::hash<long>()(v);
    for (const std::uint32_t c : look.colors) h = h * 1000003u ^ c;
    return h;
  }
};

struct Sprite {
  QImage image;
  QPointF origin;  // where the block's origin falls in the image
};

// The block as it looks at this size and turn, its origin at a whole pixel.
Sprite MakeSprite(const Definition& definition, const Look& look, const QTransform& to_device,
                  double pen, const QPainter& like) {
  const QTransform linear(to_device.m11(), to_device.m12(), to_device.m21(), to_device.m22(), 0, 0);
  const QRectF local = linear.mapRect(definition.bounds);
  const double pad = 2 * pen;
  Sprite sprite;
  sprite.origin = QPointF(std::ceil(-local.left() + pad), std::ceil(-local.top() + pad));
  sprite.image = QImage(static_cast<int>(std::ceil(local.width() + 2 * pad)) + 2,
                        static_cast<int>(std::ceil(local.height() + 2 * pad)) + 2,
                        QImage::Format_ARGB32_Premultiplied);
  sprite.image.fill(Qt::transparent);
  QPainter painter(&sprite.image);
  painter.setRenderHints(like.renderHints());
  painter.setBrush(Qt::NoBrush);
  painter.setTransform(linear * QTransform::fromTranslate(sprite.origin.x(), sprite.origin.y()));
  for (std::size_t i = 0; i < definition.pieces.size(); ++i) {
    const Piece& piece = definition.pieces[i];
    if (look.colors[i] == 0) continue;
    QPen stroke(Color(look.colors[i] & 0xFFFFFF), pen, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    stroke.setCosmetic(true);
    painter.setPen(stroke);
    const std::vector<QPointF>& points = piece.coarse.empty() ? piece.points : piece.coarse;
    if (piece.closed) {
      painter.drawPolygon(points.data(), static_cast<int>(points.size()));
    } else {
      painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    }
  }
  return sprite;
}

// Paints what shows of the scene inside `area` (in pixels): strokes first,
// then dots, then labels on top. Each placement's prepared points are mapped
// by the painter; nothing is computed per point but that.
void PaintScene(QPainter& painter, const Scene& scene, const std::vector<std::uint32_t>& which,
                double pen, const QTransform& to_pixels, const LabelLayout& layout,
                const QFont& font, const QRectF& area) {
  const QRectF visible = area.adjusted(-2 * pen, -2 * pen, 2 * pen, 2 * pen);
  struct Later {
    const Placement* placement;
    const Piece* piece;
  };
  std::vector<Later> dots, labels;
  std::unordered_map<Look, Sprite, LookHash> sprites;
  std::uint32_t pen_rgb = 0xFFFFFFFF;
  const auto use_pen = [&](std::uint32_t rgb) {
    if (rgb == pen_rgb) return;
    pen_rgb = rgb;
    QPen stroke(Color(rgb), pen, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    stroke.setCosmetic(true);
    painter.setPen(stroke);
  };
  painter.setBrush(Qt::NoBrush);
  for (const std::uint32_t index : which) {
    const Placement& placement = scene.placements[index];
    const Definition& definition =
        scene.definitions[static_cast<std::size_t>(placement.definition)];
    if (definition.pieces.empty() || scene.Hidden(placement)) continue;
    const QTransform to_device = placement.to_world * to_pixels;
    const QRectF box = to_device.mapRect(definition.bounds);
    // Boxes of straight lines have no height or width: a pen's room around.
    if (!definition.bounds.isNull() && !box.adjusted(-pen, -pen, pen, pen).intersects(visible)) {
      continue;
    }
    const double size = std::max(box.width(), box.height());
    const bool small = !definition.bounds.isNull() && definition.labels.empty();
    if (small && size < kDotPixels) {
      for (const Piece& piece : definition.pieces) {
        if (!scene.Shows(piece, placement)) continue;
        painter.resetTransform();
        painter.fillRect(QRectF(box.center() - QPointF(pen / 2, pen / 2), QSizeF(pen, pen)),
                         Color(scene.Rgb(piece, placement)));
        break;
      }
      continue;
    }
    if (small && size < kSpritePixels && definition.pieces.size() <= kSpritePieces) {
      Look look;
      look.definition = placement.definition;
      const double scale = std::max({std::abs(to_device.m11()), std::abs(to_device.m12()),
                                     std::abs(to_device.m21()), std::abs(to_device.m22())});
      look.linear = {
          std::lround(to_device.m11() / scale * 4096), std::lround(to_device.m12() / scale * 4096),
          std::lround(to_device.m21() / scale * 4096), std::lround(to_device.m22() / scale * 4096),
          std::lround(std::log2(scale) * 256)};
      bool any = false;
      for (std::size_t i = 0; i < definition.pieces.size(); ++i) {
        const Piece& piece = definition.pieces[i];
        if (piece.dot) {
          if (scene.Shows(piece, placement)) dots.push_back({&placement, &piece});
          continue;
        }
        if (!scene.Shows(piece, placement)) continue;
        look.colors[i] = 0xFF000000u | scene.Rgb(piece, placement);
        any = true;
      }
      if (!any) continue;
      auto found = sprites.find(look);
      if (found == sprites.end()) {
        if (sprites.size() >= kMaxSprites) sprites.clear();
        found = sprites.emplace(look, MakeSprite(definition, look, to_device, pen, painter)).first;
      }
      const QPointF at = to_device.map(QPointF(0, 0));
      painter.resetTransform();
      painter.drawImage(QPointF(std::round(at.x()) - found->second.origin.x(),
                                std::round(at.y()) - found->second.origin.y()),
                        found->second.image);
      continue;
    }
    const bool coarse = size < kCoarsePixels;
    // A placement larger than the area (model space itself, mostly) has its
    // pieces outside the area passed over one by one.
    const bool sift = box.width() > visible.width() || box.height() > visible.height();
    painter.setTransform(to_device);
    for (const Piece& piece : definition.pieces) {
      if (!scene.Shows(piece, placement)) continue;
      if (sift && !piece.bounds.isNull() &&
          !to_device.mapRect(piece.bounds).adjusted(-pen, -pen, pen, pen).intersects(visible)) {
        continue;
      }
      if (piece.label >= 0) {
        labels.push_back({&placement, &piece});
        continue;
      }
      if (piece.dot) {
        dots.push_back({&placement, &piece});
        continue;
      }
      const std::vector<QPointF>& points =
          coarse && !piece.coarse.empty() ? piece.coarse : piece.points;
      use_pen(scene.Rgb(piece, placement));
      if (piece.closed) {
        painter.drawPolygon(points.data(), static_cast<int>(points.size()));
      } else {
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
      }
    }
  }
  painter.resetTransform();
  painter.setPen(Qt::NoPen);
  for (const Later& dot : dots) {
    painter.setBrush(Color(scene.Rgb(*dot.piece, *dot.placement)));
    painter.drawEllipse((dot.placement->to_world * to_pixels).map(dot.piece->points.front()), pen,
                        pen);
  }
  painter.setFont(font);
  for (const Later& later : labels) {
    const Definition& definition =
        scene.definitions[static_cast<std::size_t>(later.placement->definition)];
    const Label& label = definition.labels[static_cast<std::size_t>(later.piece->label)];
    const std::vector<QTransform> lines = layout.Lines(label);
    painter.setPen(Color(scene.Rgb(*later.piece, *later.placement)));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const QTransform to_device = lines[i] * later.placement->to_world * to_pixels;
      const double cap_pixels = std::sqrt(std::abs(to_device.determinant())) * layout.CapHeight();
      if (cap_pixels < kSmallestText) continue;
      painter.setTransform(to_device);
      painter.drawText(QPointF(0, 0), QString::fromStdString(label.lines[i]));
    }
  }
  painter.resetTransform();
}

// How far a point is from a stroke, in the stroke's coordinates.
double Distance(QPointF p, const Piece& piece) {
  const std::vector<QPointF>& points = piece.points;
  if (points.size() == 1) return std::hypot(p.x() - points[0].x(), p.y() - points[0].y());
  double best = std::numeric_limits<double>::infinity();
  const std::size_t count = piece.closed ? points.size() : points.size() - 1;
  for (std::size_t i = 0; i < count; ++i) {
    const QPointF a = points[i];
    const QPointF b = points[(i + 1) % points.size()];
    const QPointF ab = b - a;
    const double length = ab.x() * ab.x() + ab.y() * ab.y();
    double t = length > 0 ? ((p.x() - a.x()) * ab.x() + (p.y() - a.y()) * ab.y()) / length : 0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(p.x() - a.x() - t * ab.x(), p.y() - a.y() - t * ab.y()));
  }
  return best;
}

}  // namespace

// Placements by the cells of a grid over the world; those larger than a
// quarter of it in a list of their own, met by every area.
struct Renderer::Grid {
  QRectF world;
  int columns = 0;
  int rows = 0;
  std::vector<std::vector<std::uint32_t>> cells;
  std::vector<std::uint32_t> large;
  std::unordered_map<std::string, QRectF> bounds;  // by handle
};

Scene SceneOf(const dxf::Drawing& drawing) {
  return BuildScene(ParseDxfTags(drawing.Text(), drawing.Path().string()), drawing.Path().string());
}

Renderer::Renderer(Scene scene)
    : scene_(std::move(scene)), font_(TextFont(kLayoutPixels)), grid_(std::make_unique<Grid>()) {
  Grid& grid = *grid_;
  QRectF world;
  for (const Placement& placement : scene_.placements) {
    if (!placement.bounds.isNull())
      world = world.isNull() ? placement.bounds : world.united(placement.bounds);
  }
  const auto note = [&](const std::string& handle, const QRectF& box) {
    if (handle.empty() || box.isNull()) return;
    QRectF& known = grid.bounds[handle];
    known = known.isNull() ? box : known.united(box);
  };
  for (const Placement& placement : scene_.placements) {
    if (placement.definition != 0) {
      note(placement.handle, placement.bounds);
      continue;
    }
    for (const Piece& piece : scene_.definitions[0].pieces) {
      note(piece.handle, placement.to_world.mapRect(piece.bounds));
    }
  }
  if (world.isNull() || world.width() <= 0 || world.height() <= 0) return;
  grid.world = world;
  const double cells = std::clamp(static_cast<double>(scene_.placements.size()) / 8, 1.0, 65536.0);
  const double side = std::sqrt(world.width() * world.height() / cells);
  grid.columns = std::clamp(static_cast<int>(std::ceil(world.width() / side)), 1, 1024);
  grid.rows = std::clamp(static_cast<int>(std::ceil(world.height() / side)), 1, 1024);
  grid.cells.resize(static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows));
  const double cell_width = world.width() / grid.columns;
  const double cell_height = world.height() / grid.rows;
  for (std::uint32_t i = 0; i < scene_.placements.size(); ++i) {
    const QRectF& box = scene_.placements[i].bounds;
    if (box.isNull()) continue;
    if (box.width() * box.height() > world.width() * world.height() / 4) {
      grid.large.push_back(i);
      continue;
    }
    const int c0 =
        std::clamp(static_cast<int>((box.left() - world.left()) / cell_width), 0, grid.columns - 1);
    const int c1 = std::clamp(static_cast<int>((box.right() - world.left()) / cell_width), 0,
                              grid.columns - 1);
    const int r0 =
        std::clamp(static_cast<int>((box.top() - world.top()) / cell_height), 0, grid.rows - 1);
    const int r1 =
        std::clamp(static_cast<int>((box.bottom() - world.top()) / cell_height), 0, grid.rows - 1);
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) {
        grid.cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(grid.columns) +
                   static_cast<std::size_t>(c)]
            .push_back(i);
      }
    }
  }
}

Renderer::~Renderer() = default;

std::vector<std::uint32_t> Renderer::Near(const QRectF& box) const {
  const Grid& grid = *grid_;
  std::vector<std::uint32_t> out;
  if (grid.columns == 0 || box.contains(grid.world)) {
    out.resize(scene_.placements.size());
    for (std::uint32_t i = 0; i < out.size(); ++i) out[i] = i;
    return out;
  }
  if (!box.intersects(grid.world.adjusted(-1, -1, 1, 1))) return grid.large;
  const QRectF& world = grid.world;
  const double cell_width = world.width() / grid.columns;
  const double cell_height = world.height() / grid.rows;
  const int c0 =
      std::clamp(static_cast<int>((box.left() - world.left()) / cell_width), 0, grid.columns - 1);
  const int c1 =
      std::clamp(static_cast<int>((box.right() - world.left()) / cell_width), 0, grid.columns - 1);
  const int r0 =
      std::clamp(static_cast<int>((box.top() - world.top()) / cell_height), 0, grid.rows - 1);
  const int r1 =
      std::clamp(static_cast<int>((box.bottom() - world.top()) / cell_height), 0, grid.rows - 1);
  out = grid.large;
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      const auto& cell =
          grid.cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(grid.columns) +
                     static_cast<std::size_t>(c)];
      out.insert(out.end(), cell.begin(), cell.end());
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

QRectF Renderer::Extents() const {
  const QFontMetricsF metrics(font_);
  const picture::Extents e = ExtentsOf(scene_, LabelLayout(metrics));
  if (e.Empty()) return QRectF();
  return QRectF(QPointF(e.left, e.bottom), QPointF(e.right, e.top));
}

void Renderer::Paint(QPainter& painter, const QTransform& world_to_device,
                     const QRectF& area) const {
  const QFontMetricsF metrics(font_);
  const LabelLayout layout(metrics);
  const QRectF world = world_to_device.inverted().mapRect(area);
  PaintScene(painter, scene_, Near(world), pen_width_, world_to_device, layout, font_, area);
}

bool Renderer::Shows(const Placement& placement) const {
  return !scene_.Hidden(placement);
}

std::vector<std::string> Renderer::HandlesAt(QPointF world, double tolerance) const {
  const QRectF box(world.x() - tolerance, world.y() - tolerance, 2 * tolerance, 2 * tolerance);
  std::vector<std::pair<double, std::string>> found;
  for (const std::uint32_t index : Near(box)) {
    const Placement& placement = scene_.placements[index];
    if (!Shows(placement)) continue;
    const Definition& definition =
        scene_.definitions[static_cast<std::size_t>(placement.definition)];
    if (placement.definition == 0) {
      const QTransform to_model = placement.to_world.inverted();
      for (const Piece& piece : definition.pieces) {
        if (piece.handle.empty() || piece.label >= 0 || !scene_.Shows(piece, placement)) continue;
        if (!piece.bounds.adjusted(-tolerance, -tolerance, tolerance, tolerance)
                 .contains(to_model.map(world))) {
          continue;
        }
        if (Distance(to_model.map(world), piece) > tolerance) continue;
        found.emplace_back(piece.bounds.width() * piece.bounds.height(), piece.handle);
      }
      continue;
    }
    if (placement.handle.empty() ||
        !box.intersects(placement.bounds.adjusted(-tolerance, -tolerance, tolerance, tolerance))) {
      continue;
    }
    bool any = false;
    for (const Piece& piece : definition.pieces) any = any || scene_.Shows(piece, placement);
    if (!any) continue;
    found.emplace_back(placement.bounds.width() * placement.bounds.height(), placement.handle);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> handles;
  for (const auto& [size, handle] : found) {
    if (std::find(handles.begin(), handles.end(), handle) == handles.end())
      handles.push_back(handle);
  }
  return handles;
}

std::vector<std::string> Renderer::HandlesInside(const QRectF& box) const {
  std::vector<std::string> handles;
  const auto take = [&](const std::string& handle) {
    if (handle.empty()) return;
    const auto known = grid_->bounds.find(handle);
    if (known == grid_->bounds.end() || !box.contains(known->second)) return;
    if (std::find(handles.begin(), handles.end(), handle) == handles.end())
      handles.push_back(handle);
  };
  for (const std::uint32_t index : Near(box)) {
    const Placement& placement = scene_.placements[index];
    if (!Shows(placement)) continue;
    if (placement.definition != 0) {
      take(placement.handle);
      continue;
    }
    for (const Piece& piece : scene_.definitions[0].pieces) {
      if (scene_.Shows(piece, placement)) take(piece.handle);
    }
  }
  return handles;
}

QRectF Renderer::BoundsOf(const std::string& handle) const {
  const auto known = grid_->bounds.find(handle);
  return known == grid_->bounds.end() ? QRectF() : known->second;
}

}  // namespace arv::picture
