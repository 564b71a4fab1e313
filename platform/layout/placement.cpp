/*
 * Computes a control's pixel rectangle from its design in twips, then widens a label whose caption
 * needs more room and, on a sizable form, grows lists and text boxes and shifts controls below a
 * list by the user's extra size.
 */
#include "platform/layout/placement.h"

#include <algorithm>
#include <cmath>

namespace arv::layout {

int Twips::X(int twips) const {
  // 1440 twips per inch, rounded to nearest: 1440 twips at 96 dpi give 96, and 120 twips give 8.
  return static_cast<int>(std::lround(twips * dpi_x_ / 1440.0));
}

int Twips::Y(int twips) const {
  return static_cast<int>(std::lround(twips * dpi_y_ / 1440.0));
}

Pixels Placement(const host::Form& form, const host::Control& control, const Twips& twips,
                 const Room& room) {
  Pixels at{twips.X(control.Left()), twips.Y(control.Top()), twips.X(control.Width()),
            twips.Y(control.Height())};
  // Other controls in the same container, never the control itself.
  const auto same_place = [&control](const host::Control& other) {
    return &other != &control && other.Container() == control.Container();
  };

  if (control.Kind() == host::ControlKind::kLabel && room.caption > at.width) {
    // The free room to its right, up to the next control beside it or the
    // edge of its frame, rather than a line the label has no room for.
    const host::Control* frame = form.Find(control.Container());
    // The right limit starts 120 twips inside the frame or form edge. Each control to the right
    // that overlaps vertically pulls it to 2 pixels before its left. Comparisons are in twips,
    // placing in pixels.
    int right = twips.X(frame != nullptr ? frame->Width() : form.Width()) - twips.X(120);
    for (const auto& other : form.Controls()) {
      if (!same_place(*other) || other->Left() <= control.Left()) continue;
      const bool beside = other->Top() < control.Top() + control.Height() &&
                          control.Top() < other->Top() + other->Height();
      if (beside) right = std::min(right, twips.X(other->Left()) - 2);
    }
    // Never narrows: left 10, width 50, caption 80, limit 70 give min(81, 60) = 60.
    at.width = std::max(at.width, std::min(room.caption + 1, right - at.left));
  }

  if (form.BorderStyle() == host::Form::Border::kSizable) {
    // Negative extras count as 0, so a window smaller than its design changes nothing.
    const int extra_width = std::max(0, room.extra_width);
    const int extra_height = std::max(0, room.extra_height);
    switch (control.Kind()) {
      case host::ControlKind::kListBox:
        at.width += extra_width;
        at.height += extra_height;
        break;
      case host::ControlKind::kTextBox:
      case host::ControlKind::kComboBox:
        at.width += extra_width;
        break;
      default:
        break;
    }
    // A control below the bottom of any list in its container moves down once, even if several
    // lists lie above it.
    for (const auto& other : form.Controls()) {
      if (same_place(*other) && other->Kind() == host::ControlKind::kListBox &&
          control.Top() >= other->Top() + other->Height()) {
        at.top += extra_height;
        break;
      }
    }
  }
  return at;
}

}  // namespace arv::layout
