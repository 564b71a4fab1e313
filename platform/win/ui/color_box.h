// The colour control of the dialogs: a window that shows a colour index of
// the CAD program as its swatch and number, drawn as a closed drop-down list,
// and opens a palette of the 255 standard index colours (the 24 hues of ten
// shades, the nine named colours, the greys). A pick, by the palette or by
// the driving message, shows in the box and is told to the parent as
// WM_COMMAND(id, kColorPicked); the parent's answer is the send's result.
#pragma once

#include "platform/win/windows_api.h"

namespace arv::win::ui {

inline constexpr WORD kColorPicked = 1;

// Registers the window classes once per process.
void RegisterColorClasses();

HWND CreateColorBox(HWND parent, int id, const RECT& rect, DWORD style);
// Shows another index; tells nobody.
void SetColorIndex(HWND box, int index);
int ColorIndex(HWND box);

// Where index 1..255 lies in a palette of cells `cell` pixels wide (an empty
// rectangle for others), and the index at a point (0: none).
RECT PaletteCell(int index, int cell);
int PaletteIndexAt(POINT point, int cell);
SIZE PaletteSize(int cell);
// The palette of an open box (null when none is open); for tests.
HWND OpenPalette(HWND box);

}  // namespace arv::win::ui
