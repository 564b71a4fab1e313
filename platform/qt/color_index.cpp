/*
 * Draws the colour-index drop-down box and the palette popup it opens, and handles input on both.
 * The box paints itself as a non-editable combo box with a swatch and the index number, and opens
 * the palette on a left click inside the drawn box or on F4, Space or Alt+Down. The palette lays
 * out its cells through the aci palette functions, with a cell size scaled from 96 dpi. Releasing
 * the mouse on a cell closes the popup and hands the index to the palette's on_pick, which the box
 * passes on to its own on_pick; the index the box shows changes only through SetIndex.
 */
#include "platform/qt/color_index.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>
#include <cmath>

#include "platform/aci/aci.h"
#include "platform/aci/palette.h"

namespace arv::qt {

namespace {

constexpr int kLastIndex = 255;
// Cell side in pixels at 96 dpi; at 144 dpi it becomes lround(14 * 144 / 96) = 21.
constexpr int kCellAt96Dpi = 14;
// At 1440 twips an inch this is lround(315 * 96 / 1440) = 21 pixels at 96 dpi.
constexpr int kComboTwips = 315;

void PaintSwatch(QPainter& painter, const QRect& rect, int index) {
  painter.fillRect(rect, SwatchColor(index));
  painter.setPen(QColor(64, 64, 64));
  // A one-pixel pen draws one pixel right of and below the rectangle, so shrinking it keeps the
  // border inside `rect`.
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

}  // namespace

bool HasSwatch(int index) {
  return index >= 1 && index <= kLastIndex;
}

QColor SwatchColor(int index) {
  if (!HasSwatch(index)) return {};
  return QColor(static_cast<QRgb>(0xFF000000u | aci::AciRgb(index)));
}

ColorIndexPalette::ColorIndexPalette(int current, QWidget* parent)
    : QWidget(parent, Qt::Popup), current_(current) {
  setAttribute(Qt::WA_DeleteOnClose);
  setMouseTracking(true);
  // Without a parent the cells keep their 96-dpi size.
  const double dpi = parent != nullptr ? parent->logicalDpiX() : 96.0;
  cell_ = static_cast<int>(std::lround(kCellAt96Dpi * dpi / 96.0));
  const aci::PaletteRect bounds = aci::PaletteBounds(cell_);
  setFixedSize(bounds.width, bounds.height);
}

QRect ColorIndexPalette::CellOf(int index) const {
  const aci::PaletteRect cell = aci::PaletteCell(index, cell_);
  if (cell.Empty()) return {};
  return {cell.left, cell.top, cell.width, cell.height};
}

int ColorIndexPalette::IndexAt(QPoint point) const {
  return aci::PaletteIndexAt(point.x(), point.y(), cell_);
}

void ColorIndexPalette::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  for (int index = 1; index <= kLastIndex; ++index) {
    // Each swatch is inset by one pixel, which leaves a gap between neighbouring cells.
    PaintSwatch(painter, CellOf(index).adjusted(1, 1, -1, -1), index);
  }
  if (HasSwatch(current_)) {
    // The current index is framed twice: a 2-pixel black ring with a white one inside it.
    const QRect mark = CellOf(current_);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRect(mark.adjusted(1, 1, -1, -1));
    painter.setPen(Qt::white);
    painter.drawRect(mark.adjusted(2, 2, -3, -3));
  }
}

void ColorIndexPalette::mouseReleaseEvent(QMouseEvent* event) {
  const int index = IndexAt(event->position().toPoint());
  // IndexAt gives 0 off every cell; such a release leaves the popup open.
  if (index == 0) return;
  close();
  if (on_pick) on_pick(index);
}

void ColorIndexPalette::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool ColorIndexPalette::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = IndexAt(help->pos());
    if (index != 0) {
      QToolTip::showText(help->globalPos(), QString::number(index), this, CellOf(index));
    } else {
      QToolTip::hideText();
    }
    // Tooltip events are consumed here, so the base widget shows no tooltip of its own.
    return true;
  }
  return QWidget::event(event);
}

ColorIndexBox::ColorIndexBox(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
}

void ColorIndexBox::SetIndex(int index) {
  if (index == index_) return;
  index_ = index;
  update();
}

void ColorIndexBox::OpenPalette() {
  // Only one popup at a time; the QPointer turns null once the previous popup, deleted on close,
  // is gone.
  if (palette_) return;
  palette_ = new ColorIndexPalette(index_, this);
  palette_->on_pick = [this](int index) {
    if (on_pick) on_pick(index);
  };
  // Below the box, or above it where the screen ends.
  QPoint at = mapToGlobal(QPoint(0, BoxOption().rect.height()));
  if (const QScreen* shown_on = screen()) {
    const QRect room = shown_on->availableGeometry();
    // When the popup would run past the bottom of the available area, it opens above the box
    // instead.
    if (at.y() + palette_->height() > room.bottom())
      at.setY(mapToGlobal(QPoint()).y() - palette_->height());
    // Keeps the right edge on screen; the std::max keeps the upper bound at least the lower one
    // when the popup is wider than the screen.
    at.setX(
        std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - palette_->width())));
  }
  palette_->move(at);
  palette_->show();
}

QStyleOptionComboBox ColorIndexBox::BoxOption() const {
  QStyleOptionComboBox option;
  option.initFrom(this);
  option.editable = false;
  option.frame = true;
  // As high as the dialogs' drop-down combo boxes; the room the design gives
  // below that stays empty and lets the box below show through.
  const int natural = static_cast<int>(std::lround(kComboTwips * logicalDpiY() / 1440.0));
  // A widget shorter than the natural height draws the box at its own height.
  option.rect.setHeight(std::min(height(), natural));
  return option;
}

void ColorIndexBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  const QStyleOptionComboBox option = BoxOption();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // The swatch is the field's height less 4, at most a third of its width, never negative: a 60 by
  // 20 field gives min(16, 20) = 16.
  const int side = std::max(0, std::min(field.height() - 4, field.width() / 3));
  const QRect swatch(field.left() + 2, field.top() + (field.height() - side) / 2, side, side);
  if (HasSwatch(index_)) {
    PaintSwatch(painter, swatch, index_);
  } else {
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
  }
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  // The swatch starts 2 pixels in, so the number begins 6 pixels past its right edge.
  const QRect text = field.adjusted(side + 8, 0, 0, 0);
  painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QString::number(index_));
}

void ColorIndexBox::mousePressEvent(QMouseEvent* event) {
  // Clicks in the empty room below the drawn box go to the base widget and open nothing.
  if (event->button() == Qt::LeftButton && BoxOption().rect.contains(event->position().toPoint())) {
    OpenPalette();
    return;
  }
  QWidget::mousePressEvent(event);
}

void ColorIndexBox::keyPressEvent(QKeyEvent* event) {
  const bool opens = event->key() == Qt::Key_F4 || event->key() == Qt::Key_Space ||
                     (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier));
  if (opens) {
    OpenPalette();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace arv::qt
