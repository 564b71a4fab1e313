#include "platform/picture/picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPolygonF>
#include <QSaveFile>

#include "platform/picture/dxf_reader.h"
#include "platform/picture/scene.h"
#include "src/base/error.h"

namespace arv::picture {

namespace {

constexpr int kMinWidth = 64;
constexpr int kMaxWidth = 16384;
// Space around the extents, as a share of their larger side.
constexpr double kMargin = 0.03;
// Wide enough that every line has pixels of its full colour.
constexpr double kPenWidth = 2.0;
// Fonts are laid out at this size and scaled to the drawing's text heights.
constexpr double kLayoutPixels = 100.0;
// Text smaller than this (capital height in pixels) is not legible.
constexpr double kSmallestText = 1.0;
constexpr QRgb kLegendInk = 0xFF202020;

// Fonts need a Qt GUI application. When the process has none, one is made
// for the picture and ends with it, so the process may make its own later.
std::unique_ptr<QGuiApplication> ApplicationForFonts() {
  if (QCoreApplication::instance() != nullptr) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
      throw base::Error(
          "A picture of the drawing needs fonts, which a console-only Qt application lacks");
    }
    return nullptr;
  }
  // Qt keeps these and takes the options it reads out of them.
  static char name[] = "arvelon";
  static char platform_option[] = "-platform";
  static char offscreen[] = "offscreen";
  static char* argv[4];
  static int argc;
  argv[0] = name;
  argv[1] = platform_option;
  argv[2] = offscreen;
  argv[3] = nullptr;
  argc = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? 3 : 1;
  return std::make_unique<QGuiApplication>(argc, argv);
}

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

// World to pixels of an area `width` wide, and that area's height.
std::pair<QTransform, int> Fit(Extents extents, int width) {
  if (extents.Empty()) extents = Extents{-1, 1, -1, 1};
  const double margin = std::max(
      kMargin * std::max(extents.right - extents.left, extents.top - extents.bottom), 1e-6);
  const double span_x = extents.right - extents.left + 2 * margin;
  const double span_y = extents.top - extents.bottom + 2 * margin;
  const int height =
      std::clamp(static_cast<int>(std::lround(width * span_y / span_x)), 1, 4 * width);
  const double scale = std::min(width / span_x, height / span_y);
  const double center_x = (extents.left + extents.right) / 2;
  const double center_y = (extents.bottom + extents.top) / 2;
  const QTransform to_pixels(scale, 0, 0, -scale, width / 2.0 - center_x * scale,
                             height / 2.0 + center_y * scale);
  return {to_pixels, height};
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
                  const QPainter& like) {
  const QTransform linear(to_device.m11(), to_device.m12(), to_device.m21(), to_device.m22(), 0, 0);
  const QRectF local = linear.mapRect(definition.bounds);
  const double pad = 2 * kPenWidth;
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
    QPen stroke(Color(look.colors[i] & 0xFFFFFF), kPenWidth, Qt::SolidLine, Qt::SquareCap,
                Qt::BevelJoin);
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
void PaintScene(QPainter& painter, const Scene& scene, const QTransform& to_pixels,
                const LabelLayout& layout, const QFont& font, const QRectF& area) {
  const QRectF visible =
      area.adjusted(-2 * kPenWidth, -2 * kPenWidth, 2 * kPenWidth, 2 * kPenWidth);
  struct Later {
    const Placement* placement;
    const Piece* piece;
  };
  std::vector<Later> dots, labels;
  std::unordered_map<Look, Sprite, LookHash> sprites;
  std::uint32_t pen_rgb = 0xFFFFFFFF;
  const auto pen = [&](std::uint32_t rgb) {
    if (rgb == pen_rgb) return;
    pen_rgb = rgb;
    QPen stroke(Color(rgb), kPenWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    stroke.setCosmetic(true);
    painter.setPen(stroke);
  };
  painter.setBrush(Qt::NoBrush);
  for (const Placement& placement : scene.placements) {
    const Definition& definition =
        scene.definitions[static_cast<std::size_t>(placement.definition)];
    if (definition.pieces.empty() || scene.Hidden(placement)) continue;
    const QTransform to_device = placement.to_world * to_pixels;
    const QRectF box = to_device.mapRect(definition.bounds);
    if (!definition.bounds.isNull() && !box.intersects(visible)) continue;
    const double size = std::max(box.width(), box.height());
    const bool small = !definition.bounds.isNull() && definition.labels.empty();
    if (small && size < kDotPixels) {
      for (const Piece& piece : definition.pieces) {
        if (!scene.Shows(piece, placement)) continue;
        painter.resetTransform();
        painter.fillRect(QRectF(box.center() - QPointF(kPenWidth / 2, kPenWidth / 2),
                                QSizeF(kPenWidth, kPenWidth)),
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
        found = sprites.emplace(look, MakeSprite(definition, look, to_device, painter)).first;
      }
      const QPointF at = to_device.map(QPointF(0, 0));
      painter.resetTransform();
      painter.drawImage(QPointF(std::round(at.x()) - found->second.origin.x(),
                                std::round(at.y()) - found->second.origin.y()),
                        found->second.image);
      continue;
    }
    const bool coarse = size < kCoarsePixels;
    painter.setTransform(to_device);
    for (const Piece& piece : definition.pieces) {
      if (!scene.Shows(piece, placement)) continue;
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
      pen(scene.Rgb(piece, placement));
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
    painter.drawEllipse((dot.placement->to_world * to_pixels).map(dot.piece->points.front()),
                        kPenWidth, kPenWidth);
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

std::string EntryText(const LegendEntry& entry) {
  return entry.label + " (" + std::to_string(entry.count) + ")";
}

// The legend's entries flow in rows across the strip.
class Legend {
 public:
  Legend(const std::vector<LegendEntry>& entries, int width)
      : entries_(entries),
        font_(TextFont(std::max(12.0, width / 80.0))),
        metrics_(font_),
        size_(std::round(metrics_.height())) {
    const double pad = size_;
    double x = pad;
    double y = pad;
    for (const LegendEntry& entry : entries_) {
      const double entry_width =
          size_ * 1.5 + metrics_.horizontalAdvance(QString::fromStdString(EntryText(entry)));
      if (x > pad && x + entry_width > width - pad) {
        x = pad;
        y += size_ * 1.6;
      }
      places_.emplace_back(x, y);
      x += entry_width + size_ * 1.5;
    }
    height_ = entries_.empty() ? 0 : static_cast<int>(std::ceil(y + size_ + pad));
  }

  int Height() const { return height_; }

  void Paint(QPainter& painter, int top, int width) const {
    if (entries_.empty()) return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(kLegendInk), 1));
    painter.drawLine(0, top, width, top);
    painter.setFont(font_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const QPointF at = places_[i] + QPointF(0, top);
      const QRect swatch(static_cast<int>(at.x()), static_cast<int>(at.y()),
                         static_cast<int>(size_), static_cast<int>(size_));
      painter.fillRect(swatch, Color(ShownRgb(entries_[i].color_index)));
      painter.setPen(QColor(kLegendInk));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(swatch.adjusted(-1, -1, 0, 0));
      painter.setRenderHint(QPainter::TextAntialiasing, true);
      painter.drawText(QRectF(at.x() + size_ * 1.5, at.y() - size_, width, size_ * 3),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(EntryText(entries_[i])));
    }
  }

 private:
  const std::vector<LegendEntry>& entries_;
  QFont font_;
  QFontMetricsF metrics_;
  double size_;                  // of a swatch and the text's line
  std::vector<QPointF> places_;  // of each swatch, from the strip's top
  int height_ = 0;
};

void Save(const QImage& image, const std::filesystem::path& png) {
  QSaveFile file(QFile::decodeName(png.c_str()));
  const auto fail = [&](const QString& why) {
    throw base::Error("Cannot write the picture " + png.string() + ": " + why.toStdString());
  };
  if (!file.open(QIODevice::WriteOnly)) fail(file.errorString());
  QImageWriter writer(&file, "png");
  if (!writer.write(image)) fail(writer.errorString());
  if (!file.commit()) fail(file.errorString());
}

}  // namespace

void RenderPicture(const std::filesystem::path& dxf, const std::filesystem::path& png,
                   const std::vector<LegendEntry>& legend, int width_px) {
  if (width_px < kMinWidth || width_px > kMaxWidth) {
    throw base::Error("The picture of " + dxf.string() + " cannot be " + std::to_string(width_px) +
                      " pixels wide: the width must be " + std::to_string(kMinWidth) + " to " +
                      std::to_string(kMaxWidth));
  }
  for (const LegendEntry& entry : legend) {
    if (entry.color_index < 1 || entry.color_index > 255) {
      throw base::Error("The legend entry \"" + entry.label + "\" has the colour index " +
                        std::to_string(entry.color_index) + ", which is not one of 1 to 255");
    }
  }
  const Scene scene = BuildScene(ReadDxfTags(dxf), dxf.string());

  const std::unique_ptr<QGuiApplication> application = ApplicationForFonts();
  const QFont font = TextFont(kLayoutPixels);
  const QFontMetricsF metrics(font);
  const LabelLayout layout(metrics);
  const auto [to_pixels, height] = Fit(ExtentsOf(scene, layout), width_px);
  const Legend strip(legend, width_px);

  QImage image(width_px, height + strip.Height(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    PaintScene(painter, scene, to_pixels, layout, font, QRectF(0, 0, width_px, height));
    strip.Paint(painter, height, width_px);
  }
  Save(image, png);
}

}  // namespace arv::picture
