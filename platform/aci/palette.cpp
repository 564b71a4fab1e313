/*
 * Places each colour index in the palette grid and back again; PaletteIndexAt tests the cells
 * PaletteCell gives, so both follow one layout.
 */
#include "platform/aci/palette.h"

namespace arv::aci {

namespace {

constexpr int kHues = 24;
constexpr int kShades = 10;
constexpr int kFirstHue = 10;
constexpr int kLastNamed = 9;
constexpr int kFirstGrey = 250;
constexpr int kLastIndex = 255;

}  // namespace

PaletteRect PaletteCell(int index, int cell) {
  const int margin = cell / 2;
  int column = 0;
  int top = 0;
  if (index >= kFirstHue && index < kFirstGrey) {
    column = (index - kFirstHue) / kShades;
    // Shades run down a column: index 23 is 13 past the first hue, so it sits in column 1, row 3.
    top = margin + ((index - kFirstHue) % kShades) * cell;
  } else if (index >= 1 && index <= kLastNamed) {
    column = index - 1;
    top = margin + kShades * cell + margin;
  } else if (index >= kFirstGrey && index <= kLastIndex) {
    // Greys fill the last six columns: index 250 gets 24 - 6 + 0 = 18, and 255 gets 23.
    column = kHues - (kLastIndex - kFirstGrey + 1) + (index - kFirstGrey);
    top = margin + kShades * cell + margin;
  } else {
    return {};
  }
  return {margin + column * cell, top, cell, cell};
}

int PaletteIndexAt(int x, int y, int cell) {
  for (int index = 1; index <= kLastIndex; ++index) {
    if (PaletteCell(index, cell).Contains(x, y)) return index;
  }
  return 0;
}

PaletteRect PaletteBounds(int cell) {
  return {0, 0, cell + kHues * cell, cell + (kShades + 1) * cell + cell / 2};
}

}  // namespace arv::aci
