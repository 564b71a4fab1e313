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

#include "platform/dxf/drawing.h"
#include "platform/picture/renderer.h"
#include "platform/picture/scene.h"
#include "src/base/error.h"

namespace arv::picture {

namespace {

constexpr int kMinWidth = 64;
constexpr int kMaxWidth = 16384;
// Space around the extents, as a share of their larger side.
constexpr double kMargin = 0.03;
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

// World to pixels of an area `width` wide, and that area's height. `world`
// runs from its least x and y (left, top) to its largest.
std::pair<QTransform, int> Fit(const std::optional<QRectF>& shown, int width) {
  const QRectF world = shown.value_or(QRectF(-1, -1, 2, 2));
  const double margin = std::max(kMargin * std::max(world.width(), world.height()), 1e-6);
  const double span_x = world.width() + 2 * margin;
  const double span_y = world.height() + 2 * margin;
  const int height =
      std::clamp(static_cast<int>(std::lround(width * span_y / span_x)), 1, 4 * width);
  const double scale = std::min(width / span_x, height / span_y);
  const QPointF center = world.center();
  const QTransform to_pixels(scale, 0, 0, -scale, width / 2.0 - center.x() * scale,
                             height / 2.0 + center.y() * scale);
  return {to_pixels, height};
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
  // Quick compression: a map's picture is mostly white, and the strongest
  // setting took longer than painting it, for an eighth less file.
  writer.setQuality(80);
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
  Scene scene = SceneOf(dxf::Drawing(dxf));

  const std::unique_ptr<QGuiApplication> application = ApplicationForFonts();
  const Renderer renderer(std::move(scene));
  const auto [to_pixels, height] = Fit(renderer.Extents(), width_px);
  const Legend strip(legend, width_px);

  QImage image(width_px, height + strip.Height(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    renderer.Paint(painter, to_pixels, QRectF(0, 0, width_px, height));
    strip.Paint(painter, height, width_px);
  }
  Save(image, png);
}

}  // namespace arv::picture
