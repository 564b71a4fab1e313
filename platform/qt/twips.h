// Twips, the unit of the form models, to the pixels of a screen: 1440 twips
// to the logical inch, so 15 twips a pixel at 96 dpi.
#pragma once

#include <QRect>
#include <QScreen>
#include <QSize>
#include <cmath>

namespace arv::qt {

class Twips {
 public:
  explicit Twips(const QScreen& screen)
      : dpi_x_(screen.logicalDotsPerInchX()), dpi_y_(screen.logicalDotsPerInchY()) {}

  int X(int twips) const { return Round(twips * dpi_x_); }
  int Y(int twips) const { return Round(twips * dpi_y_); }
  QSize Size(int width, int height) const { return {X(width), Y(height)}; }
  QRect Rect(int left, int top, int width, int height) const {
    return {X(left), Y(top), X(width), Y(height)};
  }

 private:
  static int Round(double twips_dpi) { return static_cast<int>(std::lround(twips_dpi / 1440.0)); }

  double dpi_x_;
  double dpi_y_;
};

}  // namespace arv::qt
