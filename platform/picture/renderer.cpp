#include "platform/picture/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>

#include <QFontMetricsF>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>

namespace arv::picture {

namespace {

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
  void Add(const QRectF& box) {
    Add(box.topLeft());
    Add(box.bottomRight());
  }
};

// Whether two boxes meet, sides included: a box without width (a level
// line) or without any size (a dot) meets what it touches, which
// QRectF::intersects does not grant.
bool Meets(const QRectF& a, const QRectF& b) {
  return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() &&
         b.top() <= a.bottom();
}

bool Inside(const QRectF& inner, const QRectF& outer) {
  return outer.left() <= inner.left() && inner.right() <= outer.right() &&
         outer.top() <= inner.top() && inner.bottom() <= outer.bottom();
}

QRectF Grown(const QRectF& box, double by) {
  return QRectF(box.left() - by, box.top() - by, box.width() + 2 * by, box.height() + 2 * by);
}

// A mapping of the plane as six numbers, for the loops that run once per
// placement: cheaper to compose and apply than a QTransform.
struct Affine {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

  static Affine Of(const QTransform& t) {
    return {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
  }
  static Affine Of(const Placement& p) { return {p.m11, p.m12, p.m21, p.m22, p.dx, p.dy}; }
  // This, then `then`.
  Affine operator*(const Affine& then) const {
    return {m11 * then.m11 + m12 * then.m21,         m11 * then.m12 + m12 * then.m22,
            m21 * then.m11 + m22 * then.m21,         m21 * then.m12 + m22 * then.m22,
            dx * then.m11 + dy * then.m21 + then.dx, dx * then.m12 + dy * then.m22 + then.dy};
  }
  QPointF Map(QPointF p) const {
    return {m11 * p.x() + m21 * p.y() + dx, m12 * p.x() + m22 * p.y() + dy};
  }
  QRectF MapRect(const QRectF& r) const {
    // The corners spread by the linear part's columns.
    const double x = m11 * r.left() + m21 * r.top() + dx;
    const double y = m12 * r.left() + m22 * r.top() + dy;
    const double ax = m11 * r.width(), ay = m12 * r.width();
    const double bx = m21 * r.height(), by = m22 * r.height();
    const double left = x + std::min(0.0, ax) + std::min(0.0, bx);
    const double right = x + std::max(0.0, ax) + std::max(0.0, bx);
    const double top = y + std::min(0.0, ay) + std::min(0.0, by);
    const double bottom = y + std::max(0.0, ay) + std::max(0.0, by);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
  }
  QTransform ToQt() const { return QTransform(m11, m12, m21, m22, dx, dy); }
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

// Boxes by the cells of a grid over the world, each box in the cell of its
// lower left corner; a query looks that much further left and down as the
// largest box reaches. Boxes much larger than a cell are listed apart and
// met by every query.
class BoxGrid {
 public:
  // `box(i)` for i below `count`; none (an optional without value) for a
  // box that shows nothing.
  template <class BoxOf>
  void Build(std::size_t count, const BoxOf& box_of) {
    QRectF world;
    bool any = false;
    double left = 0, right = 0, bottom = 0, top = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::optional<QRectF> box = box_of(i);
      if (!box) continue;
      if (!any) {
        left = box->left(), right = box->right(), bottom = box->top(), top = box->bottom();
        any = true;
      }
      left = std::min(left, box->left());
      right = std::max(right, box->right());
      bottom = std::min(bottom, box->top());
      top = std::max(top, box->bottom());
    }
    if (!any) return;
    world_ = QRectF(QPointF(left, bottom), QPointF(right, top));
    const double cells = std::clamp(static_cast<double>(count) / 4, 1.0, double{1 << 20});
    const double area = std::max(world_.width(), 1e-9) * std::max(world_.height(), 1e-9);
    const double side = std::sqrt(area / cells);
    columns_ = std::clamp(static_cast<int>(std::ceil(world_.width() / side)), 1, 2048);
    rows_ = std::clamp(static_cast<int>(std::ceil(world_.height() / side)), 1, 2048);
    cell_width_ = std::max(world_.width() / columns_, 1e-12);
    cell_height_ = std::max(world_.height() / rows_, 1e-12);
    const std::size_t cell_count =
        static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
    // Two passes, counting then placing, so the lists take no more room
    // than their entries.
    std::vector<std::uint32_t> where(count, kNowhere);
    start_.assign(cell_count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
      const std::optional<QRectF> box = box_of(i);
      if (!box) continue;
      if (box->width() > kLargeCells * cell_width_ || box->height() > kLargeCells * cell_height_) {
        large_.push_back(static_cast<std::uint32_t>(i));
        continue;
      }
      reach_x_ = std::max(reach_x_, box->width());
      reach_y_ = std::max(reach_y_, box->height());
      where[i] = static_cast<std::uint32_t>(Cell(Column(box->left()), Row(box->top())));
      ++start_[where[i] + 1];
    }
    for (std::size_t c = 0; c < cell_count; ++c) start_[c + 1] += start_[c];
    entries_.resize(start_.back());
    std::vector<std::uint32_t> filled(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < count; ++i) {
      if (where[i] != kNowhere) entries_[filled[where[i]]++] = static_cast<std::uint32_t>(i);
    }
  }

  // Whether `box` holds all there is.
  bool Covers(const QRectF& box) const { return columns_ == 0 || Inside(world_, box); }

  // The boxes that may meet `box`, in the order they were given.
  void Near(const QRectF& box, std::vector<std::uint32_t>& out) const {
    out.assign(large_.begin(), large_.end());
    if (columns_ == 0 || !Meets(box, world_.adjusted(-reach_x_, -reach_y_, 0, 0))) {
      return;
    }
    const int c0 = Column(box.left() - reach_x_), c1 = Column(box.right());
    const int r0 = Row(box.top() - reach_y_), r1 = Row(box.bottom());
    for (int r = r0; r <= r1; ++r) {
      const std::size_t from = start_[Cell(c0, r)];
      const std::size_t to = start_[Cell(c1, r) + 1];
      out.insert(out.end(), entries_.begin() + static_cast<std::ptrdiff_t>(from),
                 entries_.begin() + static_cast<std::ptrdiff_t>(to));
    }
    std::sort(out.begin(), out.end());
  }

 private:
  static constexpr std::uint32_t kNowhere = std::numeric_limits<std::uint32_t>::max();
  static constexpr double kLargeCells = 4;

  int Column(double x) const {
    return std::clamp(static_cast<int>(std::floor((x - world_.left()) / cell_width_)), 0,
                      columns_ - 1);
  }
  int Row(double y) const {
    return std::clamp(static_cast<int>(std::floor((y - world_.top()) / cell_height_)), 0,
                      rows_ - 1);
  }
  std::size_t Cell(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column);
  }

  QRectF world_;
  int columns_ = 0;
  int rows_ = 0;
  double cell_width_ = 1;
  double cell_height_ = 1;
  double reach_x_ = 0;
  double reach_y_ = 0;
  std::vector<std::uint32_t> start_;  // of each cell's entries, and their end
  std::vector<std::uint32_t> entries_;
  std::vector<std::uint32_t> large_;
};

// A placement smaller than this (its larger side, in pixels) is one dot;
// below the second it is painted once per look (block, size, turn, colours)
// into a small image that is then copied to each place; below the third,
// its strokes are drawn with their coarse points, below the fourth thin.
constexpr double kDotPixels = 2.0;
constexpr double kSpritePixels = 40.0;
constexpr double kCoarsePixels = 24.0;
// A stroke of model space smaller than this is set pixel by pixel.
constexpr double kTinyPixels = 6.0;
// Strokes of what is smaller than this are drawn at most a pixel wide, and
// unbroken.
constexpr double kThinPixels = 8.0;
// Points of a stroke that move it by less than this many pixels are left out.
constexpr double kSmallestStep = 0.5;
// A line type whose pattern is shorter than this many pixels is drawn
// unbroken.
constexpr double kSmallestPattern = 4.0;
constexpr std::size_t kSpritePieces = 8;
constexpr std::size_t kMaxSprites = 4096;

// What makes two small placements look the same: their block, the linear
// part of their mapping to pixels (to a fraction of a percent) and the
// colour of each piece (0 for one that does not show).
struct Look {
  std::uint32_t definition = 0;
  std::array<long, 5> linear{};
  std::array<std::uint32_t, kSpritePieces> colors{};
  bool operator==(const Look&) const = default;
};

struct LookHash {
  std::size_t operator()(const Look& look) const {
    std::size_t h = std::hash<std::uint32_t>()(look.definition);
    for (const long v : look.linear) h = h * 1000003u ^ std::hash<long>()(v);
    for (const std::uint32_t c : look.colors) h = h * 1000003u ^ c;
    return h;
  }
};

struct Sprite {
  QImage image;
  QPointF origin;  // where the block's origin falls in the image
};

QPen StrokePen(std::uint32_t rgb, double width) {
  QPen stroke(Color(rgb), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
  stroke.setCosmetic(true);
  return stroke;
}

// The block as it looks at this size and turn, its origin at a whole pixel.
Sprite MakeSprite(const Definition& definition, const Look& look, const Affine& to_device,
                  double pen) {
  const Affine linear{to_device.m11, to_device.m12, to_device.m21, to_device.m22, 0, 0};
  const QRectF local = linear.MapRect(definition.bounds);
  const double pad = 2 * pen;
  Sprite sprite;
  sprite.origin = QPointF(std::ceil(-local.left() + pad), std::ceil(-local.top() + pad));
  sprite.image = QImage(static_cast<int>(std::ceil(local.width() + 2 * pad)) + 2,
                        static_cast<int>(std::ceil(local.height() + 2 * pad)) + 2,
                        QImage::Format_ARGB32_Premultiplied);
  sprite.image.fill(Qt::transparent);
  QPainter painter(&sprite.image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setTransform((linear * Affine{1, 0, 0, 1, sprite.origin.x(), sprite.origin.y()}).ToQt());
  for (std::size_t i = 0; i < definition.pieces.size(); ++i) {
    const Piece& piece = definition.pieces[i];
    if (look.colors[i] == 0) continue;
    painter.setPen(StrokePen(look.colors[i] & 0xFFFFFF, pen));
    std::uint32_t count = 0;
    const QPointF* points = definition.StrokeOf(piece, true, count);
    if (piece.closed) {
      painter.drawPolygon(points, static_cast<int>(count));
    } else {
      painter.drawPolyline(points, static_cast<int>(count));
    }
  }
  return sprite;
}

// How far a point is from a stroke, in the stroke's coordinates.
double Distance(QPointF p, const QPointF* points, std::uint32_t size, bool closed) {
  if (size == 1) return std::hypot(p.x() - points[0].x(), p.y() - points[0].y());
  double best = std::numeric_limits<double>::infinity();
  const std::uint32_t count = closed ? size : size - 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    const QPointF a = points[i];
    const QPointF b = points[(i + 1) % size];
    const QPointF ab = b - a;
    const double length = ab.x() * ab.x() + ab.y() * ab.y();
    double t = length > 0 ? ((p.x() - a.x()) * ab.x() + (p.y() - a.y()) * ab.y()) / length : 0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(p.x() - a.x() - t * ab.x(), p.y() - a.y() - t * ab.y()));
  }
  return best;
}

}  // namespace

// Where things are: the placements and the pieces of model space each by a
// grid, and both by handle.
struct Renderer::Index {
  BoxGrid placements;
  BoxGrid pieces;  // of model space
  std::vector<std::uint32_t> placements_by_handle;
  std::vector<std::uint32_t> pieces_by_handle;
};

struct Renderer::Caches {
  std::unordered_map<Look, Sprite, LookHash> sprites;
  QImage dots;
  std::vector<QPointF> device;  // a stroke's points in pixels
  std::vector<std::uint32_t> near;
  std::vector<std::uint32_t> near_pieces;
};

namespace {

// One painting of a scene into `area` (device pixels): strokes first, then
// dots, then labels on top. Each placement's prepared points are mapped by
// the painter; nothing is computed per point but that.
class Frame {
 public:
  Frame(QPainter& painter, const Scene& scene, double pen, const QTransform& to_pixels,
        const LabelLayout& layout, const QFont& font, const QRectF& area,
        std::unordered_map<Look, Sprite, LookHash>& sprites, QImage& dots,
        std::vector<QPointF>& device)
      : painter_(painter),
        scene_(scene),
        pen_(pen),
        to_pixels_(Affine::Of(to_pixels)),
        layout_(layout),
        font_(font),
        area_(area),
        visible_(Grown(area, 2 * pen)),
        sprites_(sprites),
        dots_(dots),
        device_(device) {
    painter_.setBrush(Qt::NoBrush);
  }

  // The pieces of model space, all or those listed.
  void Model(const std::vector<std::uint32_t>* which) {
    const Placement& model = scene_.placements.front();
    const Definition& definition = scene_.definitions.front();
    Map(to_pixels_);
    const auto one = [&](const Piece& piece) {
      if (!scene_.Shows(piece, model)) return;
      const QRectF box = to_pixels_.MapRect(piece.bounds);
      if (!Meets(Grown(box, pen_), visible_)) return;
      const double size = std::max(box.width(), box.height());
      if (piece.label < 0 && piece.rings == 0 && !piece.dot && piece.width == 0 &&
          size < kTinyPixels) {
        if (size < kDotPixels) {
          Dot(box.center(), scene_.Rgb(piece, model));
        } else {
          Tiny(definition, piece, box, scene_.Rgb(piece, model));
        }
        return;
      }
      Draw(definition, piece, model, std::max(box.width(), box.height()));
    };
    if (which == nullptr) {
      for (const Piece& piece : definition.pieces) one(piece);
    } else {
      for (const std::uint32_t i : *which) one(definition.pieces[i]);
    }
  }

  void Place(const Placement& placement) {
    const Definition& definition = scene_.DefinitionOf(placement);
    if (definition.pieces.empty() || scene_.Hidden(placement)) return;
    const Affine to_device = Affine::Of(placement) * to_pixels_;
    const QRectF box = to_device.MapRect(definition.bounds);
    if (!Meets(Grown(box, pen_), visible_)) return;
    const double size = std::max(box.width(), box.height());
    const bool small = definition.labels.empty();
    if (small && size < kDotPixels) {
      for (const Piece& piece : definition.pieces) {
        if (!scene_.Shows(piece, placement)) continue;
        Dot(box.center(), scene_.Rgb(piece, placement));
        break;
      }
      return;
    }
    if (small && !definition.fills && size < kSpritePixels &&
        definition.pieces.size() <= kSpritePieces && Stamp(placement, definition, to_device)) {
      return;
    }
    // A placement larger than the area has its pieces outside the area
    // passed over one by one.
    const bool sift = box.width() > visible_.width() || box.height() > visible_.height();
    Map(to_device);
    for (const Piece& piece : definition.pieces) {
      if (!scene_.Shows(piece, placement)) continue;
      if (sift && !Meets(Grown(to_device.MapRect(piece.bounds), pen_), visible_)) continue;
      Draw(definition, piece, placement, size);
    }
  }

  // What waited for the strokes: the dots, then the labels.
  void Finish() {
    painter_.resetTransform();
    if (dotted_) painter_.drawImage(area_.topLeft(), dots_);
    painter_.setPen(Qt::NoPen);
    for (const auto& [placement, piece] : points_) {
      painter_.setBrush(Color(scene_.Rgb(*piece, *placement)));
      const Definition& definition = scene_.DefinitionOf(*placement);
      painter_.drawEllipse((Affine::Of(*placement) * to_pixels_).Map(*definition.PointsOf(*piece)),
                           pen_, pen_);
    }
    painter_.setBrush(Qt::NoBrush);
    painter_.setFont(font_);
    for (const auto& [placement, piece] : labels_) {
      const Definition& definition = scene_.DefinitionOf(*placement);
      const Label& label = definition.labels[static_cast<std::size_t>(piece->label)];
      const QTransform to_device = label.frame * (Affine::Of(*placement) * to_pixels_).ToQt();
      // A capital is one unit of the label's frame high.
      if (std::sqrt(std::abs(to_device.determinant())) < kSmallestText) continue;
      const std::vector<QTransform> lines = layout_.Lines(label);
      painter_.setPen(Color(scene_.Rgb(*piece, *placement)));
      for (std::size_t i = 0; i < lines.size(); ++i) {
        painter_.setTransform(lines[i] * (Affine::Of(*placement) * to_pixels_).ToQt());
        painter_.drawText(QPointF(0, 0), QString::fromStdString(label.lines[i]));
      }
    }
    painter_.resetTransform();
  }

 private:
  // `size` is the larger side of what the piece belongs to, in pixels.
  void Draw(const Definition& definition, const Piece& piece, const Placement& placement,
            double size) {
    if (piece.label >= 0) {
      labels_.emplace_back(&placement, &piece);
      return;
    }
    if (piece.dot) {
      points_.emplace_back(&placement, &piece);
      return;
    }
    if (piece.rings > 0) {
      QPainterPath filled;
      filled.setFillRule(Qt::OddEvenFill);
      const QPointF* points = definition.PointsOf(piece);
      for (std::uint32_t r = 0; r < piece.rings; ++r) {
        const std::uint32_t ring = definition.ring_sizes[piece.ring + r];
        filled.addPolygon(QPolygonF(QList<QPointF>(points, points + ring)));
        filled.closeSubpath();
        points += ring;
      }
      PainterMapped(true);
      painter_.fillPath(filled, Color(scene_.Rgb(piece, placement)));
      return;
    }
    std::uint32_t count = 0;
    const QPointF* points = definition.StrokeOf(piece, size < kCoarsePixels, count);
    const std::uint32_t rgb = scene_.Rgb(piece, placement);
    const double scale =
        std::sqrt(std::abs(mapping_.m11 * mapping_.m22 - mapping_.m12 * mapping_.m21));
    if (piece.width > 0 && piece.width * scale > pen_) {
      // A wide polyline, as wide as the drawing says at any zoom, its ends
      // cut square as the CAD program draws them.
      painter_.setPen(QPen(Color(rgb), piece.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
      pen_rgb_ = kNoPen;
      PainterMapped(true);
      if (piece.closed) {
        painter_.drawPolygon(points, static_cast<int>(count));
      } else {
        painter_.drawPolyline(points, static_cast<int>(count));
      }
      return;
    }
    if (piece.pattern != 0 && size >= kThinPixels &&
        Dashed(scene_.patterns[piece.pattern], rgb, scale)) {
      pen_rgb_ = kNoPen;
    } else {
      // A wide pen costs the painter an outline of every stroke; on what is
      // a few pixels small it would not show.
      UsePen(rgb, size < kThinPixels ? std::min(pen_, 1.0) : pen_);
    }
    // In pixels, without the points that would not move the line by half
    // of one: the rounded corners of a kerb seen from afar are many points
    // and no pixel.
    device_.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
      const QPointF p = mapping_.Map(points[i]);
      if (!device_.empty() && i + 1 < count &&
          std::max(std::abs(p.x() - device_.back().x()), std::abs(p.y() - device_.back().y())) <
              kSmallestStep) {
        continue;
      }
      device_.push_back(p);
    }
    PainterMapped(false);
    if (piece.closed) {
      painter_.drawPolygon(device_.data(), static_cast<int>(device_.size()));
    } else {
      painter_.drawPolyline(device_.data(), static_cast<int>(device_.size()));
    }
  }

  // What is painted next is mapped by `mapping`.
  void Map(const Affine& mapping) {
    mapping_ = mapping;
    painter_current_ = false;
  }

  // The painter maps by the present mapping, or paints in pixels.
  void PainterMapped(bool mapped) {
    if (mapped && !(painter_mapped_ && painter_current_)) {
      painter_.setTransform(mapping_.ToQt());
      painter_current_ = true;
    } else if (!mapped && painter_mapped_) {
      painter_.resetTransform();
    }
    painter_mapped_ = mapped;
  }

  // Sets a pen broken as the line type says, at the painter's present
  // scale; false when its dashes would be too small to tell apart, which
  // the CAD program then draws unbroken too.
  bool Dashed(const std::vector<double>& dashes, std::uint32_t rgb, double scale) {
    // Runs in pixels, drawn or left out, alike ones joined.
    std::vector<std::pair<bool, double>> runs;
    double period = 0;
    for (const double dash : dashes) {
      const bool drawn = dash >= 0;
      const double length = dash == 0 ? 1.0 : std::abs(dash) * scale;  // a dot: a pixel
      period += length;
      if (!runs.empty() && runs.back().first == drawn) {
        runs.back().second += length;
      } else {
        runs.emplace_back(drawn, length);
      }
    }
    if (period < kSmallestPattern || runs.size() < 2) return false;
    // The painter's pattern starts drawn and ends left out; the line starts
    // where the drawing's pattern does.
    double offset = 0;
    if (!runs.front().first) {
      offset = period - runs.front().second;
      std::rotate(runs.begin(), runs.begin() + 1, runs.end());
      if (runs[runs.size() - 2].first == runs.back().first) {
        runs[runs.size() - 2].second += runs.back().second;
        runs.pop_back();
      }
    } else if (runs.back().first) {
      offset = runs.back().second;
      runs.front().second += runs.back().second;
      runs.pop_back();
    }
    const double width = pen_;
    QPen pen = StrokePen(rgb, width);
    QList<qreal> pattern;
    for (const auto& [drawn, length] : runs) pattern.push_back(std::max(length, 0.5) / width);
    pen.setDashPattern(pattern);
    pen.setDashOffset(offset / width);
    painter_.setPen(pen);
    return true;
  }

  void UsePen(std::uint32_t rgb, double width) {
    if (rgb == pen_rgb_ && width == pen_width_) return;
    pen_rgb_ = rgb;
    pen_width_ = width;
    painter_.setPen(StrokePen(rgb, width));
  }

  // A dot of the pen's size, into an image of the area that is laid over
  // the strokes at the end: a city seen whole is hundreds of thousands of
  // them, too many to paint one by one. What comes later covers what came
  // before, as painting would.
  void Dot(QPointF at, std::uint32_t rgb) {
    const int side = Side();
    Fill(static_cast<int>(std::floor(at.x() - area_.left() - side / 2.0 + 0.5)),
         static_cast<int>(std::floor(at.y() - area_.top() - side / 2.0 + 0.5)), side, side, rgb);
  }

  // A stroke a few pixels small, into the same image: a closed one as the
  // outline of its box, an open one as the line from its first point to its
  // last. A city's houses seen whole are tens of thousands of these.
  void Tiny(const Definition& definition, const Piece& piece, const QRectF& box,
            std::uint32_t rgb) {
    const int side = Side();
    if (piece.closed) {
      const int left = static_cast<int>(std::floor(box.left() - area_.left()));
      const int top = static_cast<int>(std::floor(box.top() - area_.top()));
      const int right = static_cast<int>(std::floor(box.right() - area_.left()));
      const int bottom = static_cast<int>(std::floor(box.bottom() - area_.top()));
      Fill(left, top, right - left + side, side, rgb);
      Fill(left, bottom, right - left + side, side, rgb);
      Fill(left, top, side, bottom - top + side, rgb);
      Fill(right, top, side, bottom - top + side, rgb);
      return;
    }
    const QPointF* points = definition.PointsOf(piece);
    const QPointF from = to_pixels_.Map(points[0]) - area_.topLeft();
    const QPointF to = to_pixels_.Map(points[piece.count - 1]) - area_.topLeft();
    const int steps = static_cast<int>(
        std::ceil(std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()))));
    for (int i = 0; i <= steps; ++i) {
      const QPointF at = steps == 0 ? from : from + (to - from) * (static_cast<double>(i) / steps);
      Fill(static_cast<int>(std::floor(at.x() - side / 2.0 + 0.5)),
           static_cast<int>(std::floor(at.y() - side / 2.0 + 0.5)), side, side, rgb);
    }
  }

  int Side() const { return std::max(1, static_cast<int>(std::lround(pen_))); }

  // A rectangle of the image of dots, in its pixels, clipped to it.
  void Fill(int x0, int y0, int width, int height, std::uint32_t rgb) {
    if (!dotted_) {
      const QSize size(static_cast<int>(std::ceil(area_.width())),
                       static_cast<int>(std::ceil(area_.height())));
      if (dots_.size() != size) dots_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
      dots_.fill(Qt::transparent);
      dotted_ = true;
    }
    const QRgb pixel = 0xFF000000U | rgb;
    const int x1 = std::min(dots_.width(), x0 + width);
    for (int y = std::max(0, y0); y < std::min(dots_.height(), y0 + height); ++y) {
      auto* line = reinterpret_cast<QRgb*>(dots_.scanLine(y));
      for (int x = std::max(0, x0); x < x1; ++x) line[x] = pixel;
    }
  }

  // Copies the look of a small symbol; false when it shows nothing of its
  // own but dots, which are left for later.
  bool Stamp(const Placement& placement, const Definition& definition, const Affine& to_device) {
    Look look;
    look.definition = placement.definition;
    const double scale = std::max({std::abs(to_device.m11), std::abs(to_device.m12),
                                   std::abs(to_device.m21), std::abs(to_device.m22)});
    look.linear = {std::lround(to_device.m11 / scale * 4096),
                   std::lround(to_device.m12 / scale * 4096),
                   std::lround(to_device.m21 / scale * 4096),
                   std::lround(to_device.m22 / scale * 4096), std::lround(std::log2(scale) * 256)};
    bool any = false;
    for (std::size_t i = 0; i < definition.pieces.size(); ++i) {
      const Piece& piece = definition.pieces[i];
      if (!scene_.Shows(piece, placement)) continue;
      if (piece.dot) {
        points_.emplace_back(&placement, &piece);
        continue;
      }
      look.colors[i] = 0xFF000000u | scene_.Rgb(piece, placement);
      any = true;
    }
    if (!any) return true;
    auto found = sprites_.find(look);
    if (found == sprites_.end()) {
      if (sprites_.size() >= kMaxSprites) sprites_.clear();
      found = sprites_.emplace(look, MakeSprite(definition, look, to_device, pen_)).first;
    }
    const QPointF at = to_device.Map(QPointF(0, 0));
    PainterMapped(false);
    painter_.drawImage(QPointF(std::round(at.x()) - found->second.origin.x(),
                               std::round(at.y()) - found->second.origin.y()),
                       found->second.image);
    return true;
  }

  QPainter& painter_;
  const Scene& scene_;
  double pen_;
  Affine to_pixels_;
  const LabelLayout& layout_;
  const QFont& font_;
  QRectF area_;
  QRectF visible_;
  std::unordered_map<Look, Sprite, LookHash>& sprites_;
  QImage& dots_;
  bool dotted_ = false;
  static constexpr std::uint32_t kNoPen = 0xFFFFFFFF;
  Affine mapping_;
  // Whether the painter maps (else it paints in pixels), and whether by
  // the present mapping.
  bool painter_mapped_ = true;
  bool painter_current_ = false;
  std::vector<QPointF>& device_;
  std::uint32_t pen_rgb_ = kNoPen;
  double pen_width_ = 0;
  std::vector<std::pair<const Placement*, const Piece*>> points_, labels_;
};

// What shows of the scene: strokes and dots by their points, labels by the
// boxes of their lines.
Extents ExtentsOf(const Scene& scene, const LabelLayout& layout) {
  Extents extents;
  for (const Placement& placement : scene.placements) {
    if (scene.Hidden(placement)) continue;
    const Definition& definition = scene.DefinitionOf(placement);
    const Affine to_world = Affine::Of(placement);
    for (const Piece& piece : definition.pieces) {
      if (!scene.Shows(piece, placement)) continue;
      if (piece.label < 0) {
        if (piece.count > 0) extents.Add(to_world.MapRect(piece.bounds));
        continue;
      }
      const Label& label = definition.labels[static_cast<std::size_t>(piece.label)];
      const std::vector<QTransform> lines = layout.Lines(label);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const QRectF box = layout.Box(label.lines[i]);
        const QTransform line_to_world = lines[i] * to_world.ToQt();
        for (const QPointF& corner :
             {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
          extents.Add(line_to_world.map(corner));
        }
      }
    }
  }
  return extents;
}

// Indexes in [0, count) ordered by the handle `handle_of` gives each, those
// without one left out.
template <class HandleOf>
std::vector<std::uint32_t> ByHandle(std::size_t count, const HandleOf& handle_of) {
  std::vector<std::uint32_t> order;
  for (std::size_t i = 0; i < count; ++i) {
    if (handle_of(i) != kNoHandle) order.push_back(static_cast<std::uint32_t>(i));
  }
  // New entities get ever larger handles, so the order is mostly there.
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    const Handle ha = handle_of(a), hb = handle_of(b);
    return ha < hb || (ha == hb && a < b);
  };
  if (!std::is_sorted(order.begin(), order.end(), before)) {
    std::sort(order.begin(), order.end(), before);
  }
  order.shrink_to_fit();
  return order;
}

// The lines of a paragraph text broken between words where they are wider
// than its width; a word wider than that stands on a line of its own.
void Wrap(Label& label, const QFontMetricsF& metrics) {
  const double limit = label.wrap_width * metrics.capHeight();
  std::vector<std::string> lines;
  for (const std::string& line : label.lines) {
    std::string current;
    std::size_t at = 0;
    while (at <= line.size()) {
      std::size_t end = line.find(' ', at);
      if (end == std::string::npos) end = line.size();
      const std::string word = line.substr(at, end - at);
      const std::string longer = current.empty() ? word : current + " " + word;
      if (!current.empty() && metrics.horizontalAdvance(QString::fromStdString(longer)) > limit) {
        lines.push_back(current);
        current = word;
      } else {
        current = longer;
      }
      at = end + 1;
    }
    lines.push_back(current);
  }
  label.lines = std::move(lines);
}

}  // namespace

Renderer::Renderer(Scene scene)
    : scene_(std::move(scene)),
      font_(TextFont(kLayoutPixels)),
      index_(std::make_unique<Index>()),
      caches_(std::make_unique<Caches>()) {
  const QFontMetricsF metrics(font_);
  for (Definition& definition : scene_.definitions) {
    for (Label& label : definition.labels) {
      if (label.wrap_width > 0) Wrap(label, metrics);
    }
  }
  const std::vector<Placement>& placements = scene_.placements;
  const Definition& model = scene_.definitions.front();
  // Model space itself is indexed piece by piece.
  index_->placements.Build(placements.size(), [&](std::size_t i) -> std::optional<QRectF> {
    const Definition& definition = scene_.DefinitionOf(placements[i]);
    if (i == 0 || definition.pieces.empty()) return std::nullopt;
    return Affine::Of(placements[i]).MapRect(definition.bounds);
  });
  index_->pieces.Build(model.pieces.size(), [&](std::size_t i) -> std::optional<QRectF> {
    const Piece& piece = model.pieces[i];
    if (piece.label < 0 && piece.count == 0) return std::nullopt;
    return piece.bounds;
  });
  index_->placements_by_handle = ByHandle(
      placements.size(), [&](std::size_t i) { return i == 0 ? kNoHandle : placements[i].handle; });
  index_->pieces_by_handle =
      ByHandle(model.pieces.size(), [&](std::size_t i) { return model.pieces[i].handle; });
}

Renderer::~Renderer() = default;

void Renderer::SetPenWidth(double pixels) {
  if (pixels != pen_width_) caches_->sprites.clear();
  pen_width_ = pixels;
}

std::optional<QRectF> Renderer::Extents() const {
  const QFontMetricsF metrics(font_);
  const picture::Extents e = ExtentsOf(scene_, LabelLayout(metrics));
  if (e.Empty()) return std::nullopt;
  return QRectF(QPointF(e.left, e.bottom), QPointF(e.right, e.top));
}

void Renderer::Paint(QPainter& painter, const QTransform& world_to_device,
                     const QRectF& area) const {
  if (scene_.placements.empty()) return;
  const QFontMetricsF metrics(font_);
  const LabelLayout layout(metrics);
  const QRectF world = world_to_device.inverted().mapRect(area);
  Frame frame(painter, scene_, pen_width_, world_to_device, layout, font_, area, caches_->sprites,
              caches_->dots, caches_->device);
  if (index_->pieces.Covers(world)) {
    frame.Model(nullptr);
  } else {
    index_->pieces.Near(world, caches_->near_pieces);
    frame.Model(&caches_->near_pieces);
  }
  if (index_->placements.Covers(world)) {
    for (std::size_t i = 1; i < scene_.placements.size(); ++i) frame.Place(scene_.placements[i]);
  } else {
    index_->placements.Near(world, caches_->near);
    for (const std::uint32_t i : caches_->near) frame.Place(scene_.placements[i]);
  }
  frame.Finish();
}

void Renderer::VisitNear(const QRectF& box, const std::function<void(const Piece&)>& piece,
                         const std::function<void(const Placement&)>& placement) const {
  if (scene_.placements.empty()) return;
  const Placement& model = scene_.placements.front();
  const Definition& definition = scene_.definitions.front();
  std::vector<std::uint32_t> near;
  index_->pieces.Near(box, near);
  for (const std::uint32_t i : near) {
    if (scene_.Shows(definition.pieces[i], model)) piece(definition.pieces[i]);
  }
  index_->placements.Near(box, near);
  for (const std::uint32_t i : near) {
    if (!scene_.Hidden(scene_.placements[i])) placement(scene_.placements[i]);
  }
}

std::vector<std::string> Renderer::HandlesAt(QPointF world, double tolerance) const {
  const QRectF box(world.x() - tolerance, world.y() - tolerance, 2 * tolerance, 2 * tolerance);
  std::vector<std::pair<double, Handle>> found;
  const Definition& model = scene_.definitions.front();
  VisitNear(
      box,
      [&](const Piece& piece) {
        if (piece.handle == kNoHandle || piece.label >= 0) return;
        if (!Grown(piece.bounds, tolerance).contains(world)) return;
        if (piece.rings == 0 &&
            Distance(world, model.PointsOf(piece), piece.count, piece.closed) > tolerance) {
          return;
        }
        found.emplace_back(piece.bounds.width() * piece.bounds.height(), piece.handle);
      },
      [&](const Placement& placement) {
        if (placement.handle == kNoHandle) return;
        const QRectF bounds = scene_.BoundsOf(placement);
        if (!Meets(box, bounds)) return;
        const Definition& shown = scene_.DefinitionOf(placement);
        if (std::none_of(shown.pieces.begin(), shown.pieces.end(),
                         [&](const Piece& piece) { return scene_.Shows(piece, placement); })) {
          return;
        }
        found.emplace_back(bounds.width() * bounds.height(), placement.handle);
      });
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> handles;
  std::vector<Handle> seen;
  for (const auto& [size, handle] : found) {
    if (std::find(seen.begin(), seen.end(), handle) != seen.end()) continue;
    seen.push_back(handle);
    handles.push_back(scene_.HandleText(handle));
  }
  return handles;
}

std::vector<std::string> Renderer::HandlesInside(const QRectF& box) const {
  // Candidates in drawing order: model space's own entities, then references.
  std::vector<std::string> handles;
  std::vector<Handle> seen;
  const auto take = [&](Handle handle) {
    if (handle == kNoHandle || std::find(seen.begin(), seen.end(), handle) != seen.end()) return;
    const std::optional<QRectF> bounds = BoundsOf(handle);
    if (!bounds || !Inside(*bounds, box)) return;
    seen.push_back(handle);
    handles.push_back(scene_.HandleText(handle));
  };
  VisitNear(
      box, [&](const Piece& piece) { take(piece.handle); },
      [&](const Placement& placement) { take(placement.handle); });
  return handles;
}

std::optional<QRectF> Renderer::BoundsOf(Handle handle) const {
  std::optional<QRectF> united;
  const auto add = [&](const QRectF& box) {
    united = united ? QRectF(QPointF(std::min(united->left(), box.left()),
                                     std::min(united->top(), box.top())),
                             QPointF(std::max(united->right(), box.right()),
                                     std::max(united->bottom(), box.bottom())))
                    : box;
  };
  const auto& placements = index_->placements_by_handle;
  for (auto it = std::lower_bound(
           placements.begin(), placements.end(), handle,
           [&](std::uint32_t i, Handle h) { return scene_.placements[i].handle < h; });
       it != placements.end() && scene_.placements[*it].handle == handle; ++it) {
    const Placement& placement = scene_.placements[*it];
    if (!scene_.DefinitionOf(placement).pieces.empty()) add(scene_.BoundsOf(placement));
  }
  const Definition& model = scene_.definitions.front();
  const auto& pieces = index_->pieces_by_handle;
  for (auto it =
           std::lower_bound(pieces.begin(), pieces.end(), handle,
                            [&](std::uint32_t i, Handle h) { return model.pieces[i].handle < h; });
       it != pieces.end() && model.pieces[*it].handle == handle; ++it) {
    const Piece& piece = model.pieces[*it];
    if (piece.label >= 0 || piece.count > 0) add(piece.bounds);
  }
  return united;
}

QRectF Renderer::BoundsOf(const std::string& handle) const {
  const Handle number = scene_.HandleOf(handle);
  return number == kNoHandle ? QRectF() : BoundsOf(number).value_or(QRectF());
}

}  // namespace arv::picture
