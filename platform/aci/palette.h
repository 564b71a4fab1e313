// Where the 255 standard colour indexes lie in the palette of a colour
// control, in cells of any size: the 24 hues of ten shades as columns, below
// them a row of the nine named colours on the left and the six greys on the
// right, with half a cell of margin round the grid and between the grid and
// that row. The palettes of every platform draw this one layout.
#pragma once

namespace arv::aci {

struct PaletteRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool Contains(int x, int y) const {
    return x >= left && x < left + width && y >= top && y < top + height;
  }
};

// The cell of index 1..255 in a palette of cells `cell` wide; an empty
// rectangle for 0 (by block), 256 (by layer) and anything else.
PaletteRect PaletteCell(int index, int cell);
// The index whose cell holds the point; 0 for none.
int PaletteIndexAt(int x, int y, int cell);
// The whole palette, margins included.
PaletteRect PaletteBounds(int cell);

}  // namespace arv::aci
