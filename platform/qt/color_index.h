// The colour control of the dialogs: a drop-down box that shows a colour
// index of the CAD program as its swatch and number, and opens a palette of
// the 255 standard index colours (the 24 hues of ten shades, the nine named
// colours, the greys); picking one reports its index.
#pragma once

#include <QPointer>
#include <QStyleOptionComboBox>
#include <QWidget>
#include <functional>

namespace arv::qt {

class ColorIndexPalette : public QWidget {
 public:
  // A popup; `current` is marked.
  ColorIndexPalette(int current, QWidget* parent);

  // Where index 1..255 lies in the palette (an empty rectangle for others).
  QRect CellOf(int index) const;
  int IndexAt(QPoint point) const;

  // The user picked an index; the palette closes itself after.
  std::function<void(int)> on_pick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int cell_;
  int current_;
};

class ColorIndexBox : public QWidget {
 public:
  explicit ColorIndexBox(QWidget* parent);

  int Index() const { return index_; }
  // Shows another index; reports nothing.
  void SetIndex(int index);

  void OpenPalette();
  // The palette while it is open.
  ColorIndexPalette* Palette() const { return palette_; }

  // The user picked an index in the palette.
  std::function<void(int)> on_pick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QStyleOptionComboBox BoxOption() const;

  int index_ = 7;
  QPointer<ColorIndexPalette> palette_;
};

// The colour an index shows as; 0 (by block) and 256 (by layer) have none.
bool HasSwatch(int index);
QColor SwatchColor(int index);

}  // namespace arv::qt
