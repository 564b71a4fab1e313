// Where a control's window lies, in pixels of its parent: its place in the
// design at the screen's logical dpi (1440 twips an inch), a label widened
// where its caption needs more room than the design gave it (the design's
// font was narrower), and, in a sizable window the user made larger, the
// lists and text boxes grown and what lies below a list moved down with it.
// The views of every platform place their controls by it.
#pragma once

#include "src/host/forms.h"

namespace arv::layout {

class Twips {
 public:
  Twips(double dpi_x, double dpi_y) : dpi_x_(dpi_x), dpi_y_(dpi_y) {}
  int X(int twips) const;
  int Y(int twips) const;

 private:
  double dpi_x_;
  double dpi_y_;
};

struct Pixels {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct Room {
  // The width the control's caption needs in its font (0: none asked).
  int caption = 0;
  // What the user added to a sizable window beyond its design size.
  int extra_width = 0;
  int extra_height = 0;
};

Pixels Placement(const host::Form& form, const host::Control& control, const Twips& twips,
                 const Room& room);

}  // namespace arv::layout
