#include "platform/picture/picture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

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

Extents ExtentsOf(const Scene& scene, const LabelLayout& layout) {
  Extents extents;
  for (const Stroke& stroke : scene.strokes) {
    for (const QPointF& p : stroke.points) extents.Add(p);
  }
  for (const Dot& dot : scene.dots) extents.Add(dot.at);
  for (const Label& label : scene.labels) {
    const std::vector<QTransform> lines = layout.Lines(label);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const QRectF box = layout.Box(label.lines[i]);
      for (const QPointF& corner :
           {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        extents.Add(lines[i].map(corner));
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

void PaintScene(QPainter& painter, const Scene& scene, const QTransform& to_pixels,
                const LabelLayout& layout, const QFont& font) {
  for (const Stroke& stroke : scene.strokes) {
    QPolygonF polygon;
    polygon.reserve(static_cast<qsizetype>(stroke.points.size()));
    for (const QPointF& p : stroke.points) polygon.append(to_pixels.map(p));
    painter.setPen(QPen(Color(stroke.rgb), kPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    if (stroke.closed) {
      painter.drawPolygon(polygon);
    } else {
      painter.drawPolyline(polygon);
    }
  }
  painter.setPen(Qt::NoPen);
  for (const Dot& dot : scene.dots) {
    painter.setBrush(Color(dot.rgb));
    painter.drawEllipse(to_pixels.map(dot.at), kPenWidth, kPenWidth);
  }
  painter.setFont(font);
  for (const Label& label : scene.labels) {
    const std::vector<QTransform> lines = layout.Lines(label);
    painter.setPen(Color(label.rgb));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const QTransform to_device = lines[i] * to_pixels;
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
    PaintScene(painter, scene, to_pixels, layout, font);
    strip.Paint(painter, height, width_px);
  }
  Save(image, png);
}

}  // namespace arv::picture
