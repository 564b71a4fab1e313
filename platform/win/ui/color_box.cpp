/*
 * Runs the colour box and its palette popup as two window classes. The box owns a heap BoxState
 * kept in GWLP_USERDATA from WM_NCCREATE to WM_NCDESTROY. The palette keeps the box's handle there
 * instead, and reads the current index and its own handle through the box's state. A click, F4,
 * Space or Alt+Down opens the palette with the mouse captured. Releasing over a cell closes it and
 * picks; Escape, a press outside, lost capture or lost focus close it unpicked.
 */
#include "platform/win/ui/color_box.h"

#include <algorithm>
#include <string>

#include "platform/aci/aci.h"
#include "platform/win/ui/drive.h"

namespace arv::win::ui {

namespace {

// Indices 10..249 fill 24 columns of ten shades. Indices 1..9 and 250..255 share one row below
// them: 1..9 in columns 0..8, and 250..255 in the last six columns.
constexpr int kHues = 24;
constexpr int kShades = 10;
constexpr int kFirstHue = 10;
constexpr int kLastNamed = 9;
constexpr int kFirstGrey = 250;
constexpr int kLastIndex = 255;
// Scaled by CellSize to the screen's dpi.
constexpr int kCellAt96Dpi = 14;
constexpr wchar_t kPaletteClass[] = L"Arvelon.Palette";
// IDC_ARROW, which names the cursor in the ANSI way only.
const wchar_t* const kArrow = MAKEINTRESOURCEW(32512);

// A null font means painting uses the stock GUI font. The palette handle is non-null only while
// the palette is open.
struct BoxState {
  int index = 7;
  HWND palette = nullptr;
  HFONT font = nullptr;
};

// Valid only while the box's state exists. BoxProc checks for zero first; the exported functions
// rely on being given a live box of this class.
BoxState& StateOf(HWND box) {
  return *reinterpret_cast<BoxState*>(GetWindowLongPtrW(box, GWLP_USERDATA));
}

// Moves red from bits 16–23, green from 8–15 and blue from 0–7 of AciRgb's value into a COLORREF,
// which stores them in reverse byte order.
COLORREF Swatch(int index) {
  const std::uint32_t rgb = aci::AciRgb(index);
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

bool HasSwatch(int index) {
  return index >= 1 && index <= kLastIndex;
}

// An index outside 1..255, such as 0, gets the frame without a fill.
void PaintSwatch(HDC dc, RECT rect, int index) {
  if (HasSwatch(index)) {
    HBRUSH fill = CreateSolidBrush(Swatch(index));
    FillRect(dc, &rect, fill);
    DeleteObject(fill);
  }
  HBRUSH edge = CreateSolidBrush(RGB(64, 64, 64));
  FrameRect(dc, &rect, edge);
  DeleteObject(edge);
}

// MulDiv rounds: at 144 dpi a cell is 14*144/96 = 21 pixels.
int CellSize(HWND window) {
  HDC dc = GetDC(window);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(window, dc);
  return MulDiv(kCellAt96Dpi, dpi, 96);
}

// The state is cleared before ReleaseCapture and DestroyWindow. The palette's WM_CAPTURECHANGED
// then finds the state no longer naming it and does not destroy it a second time.
void ClosePalette(HWND box) {
  BoxState& state = StateOf(box);
  if (state.palette == nullptr) return;
  HWND palette = state.palette;
  state.palette = nullptr;
  if (GetCapture() == palette) ReleaseCapture();
  DestroyWindow(palette);
  InvalidateRect(box, nullptr, TRUE);
}

// The user's pick and the driver's alike: shown, then told to the parent.
LRESULT Pick(HWND box, int index) {
  // Unlike SetColorIndex, this notifies even when the index is unchanged. The parent's answer to
  // WM_COMMAND becomes the result, which the driving message returns.
  StateOf(box).index = index;
  InvalidateRect(box, nullptr, TRUE);
  return SendMessageW(GetParent(box), WM_COMMAND,
                      MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(box)), kColorPicked),
                      reinterpret_cast<LPARAM>(box));
}

void OpenPaletteOf(HWND box) {
  BoxState& state = StateOf(box);
  if (state.palette != nullptr) return;
  const int cell = CellSize(box);
  const SIZE size = PaletteSize(cell);
  RECT at;
  GetWindowRect(box, &at);
  // Below the box, or above it where the screen ends.
  RECT screen;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
  int top = static_cast<int>(at.bottom);
  // When the palette would pass the work area's bottom, it goes above the box. For example, with a
  // box bottom of 900, a palette height of 200 and a work area bottom of 1040, 1100 is too low, so
  // top becomes the box's top minus 200.
  if (top + size.cy > screen.bottom) top = at.top - size.cy;
  // This keeps the right edge inside the work area. The std::max keeps clamp's upper bound at
  // least its lower one when the palette is wider than the screen, and left then becomes the
  // screen's left.
  const int left = std::clamp(static_cast<int>(at.left), static_cast<int>(screen.left),
                              std::max(static_cast<int>(screen.left),
                                       static_cast<int>(screen.right) - static_cast<int>(size.cx)));
  // The box is passed as lpCreateParams, which PaletteProc stores at WM_NCCREATE. The border
  // widths are added so that the client area is exactly PaletteSize.
  state.palette = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                                  kPaletteClass, L"", WS_POPUP | WS_BORDER, left, top,
                                  size.cx + 2 * GetSystemMetrics(SM_CXBORDER),
                                  size.cy + 2 * GetSystemMetrics(SM_CYBORDER), box, nullptr,
                                  GetModuleHandleW(nullptr), reinterpret_cast<void*>(box));
  ShowWindow(state.palette, SW_SHOWNA);
  // Capture sends every press to PaletteProc, even one outside the palette, so such a press can
  // close it.
  SetCapture(state.palette);
  InvalidateRect(box, nullptr, TRUE);
}

void PaintBox(HWND box, HDC dc) {
  const BoxState& state = StateOf(box);
  const bool enabled = IsWindowEnabled(box) != FALSE;
  RECT rect;
  GetClientRect(box, &rect);
  DrawEdge(dc, &rect, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  FillRect(dc, &rect, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  RECT button = rect;
  button.left = std::max(rect.left, rect.right - GetSystemMetrics(SM_CXVSCROLL));
  DrawFrameControl(dc, &button, DFC_SCROLL,
                   DFCS_SCROLLCOMBOBOX | (enabled ? 0 : DFCS_INACTIVE) |
                       (state.palette != nullptr ? DFCS_PUSHED | DFCS_FLAT : 0));
  RECT field = rect;
  field.right = button.left;
  const int height = static_cast<int>(field.bottom - field.top);
  const int width = static_cast<int>(field.right - field.left);
  // The swatch is square: at most 4 pixels less than the field's height and a third of its width.
  // A 60×20 field gives min(16, 20) = 16.
  const int side = std::max(0, std::min(height - 4, width / 3));
  const RECT swatch{field.left + 2, field.top + (height - side) / 2, field.left + 2 + side,
                    field.top + (height - side) / 2 + side};
  PaintSwatch(dc, swatch, state.index);
  RECT text = field;
  text.left = swatch.right + 6;
  const std::wstring number = std::to_wstring(state.index);
  HGDIOBJ old_font = SelectObject(dc, state.font != nullptr ? state.font
                                                             : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  DrawTextW(dc, number.c_str(), static_cast<int>(number.size()), &text,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The focus rectangle surrounds only the number, widened 2 pixels left and shrunk 2 pixels top
  // and bottom.
  if (GetFocus() == box) {
    RECT focus = text;
    focus.left -= 2;
    InflateRect(&focus, 0, -2);
    DrawFocusRect(dc, &focus);
  }
  SelectObject(dc, old_font);
}

LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
  // Registered message numbers are known only at run time, so they cannot be case labels. They are
  // fetched once and compared before the switch.
  static const UINT pick_message = drive::Message(drive::kPickColorMessage);
  static const UINT color_message = drive::Message(drive::kColorMessage);
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new BoxState));
    return DefWindowProcW(box, message, wparam, lparam);
  }
  // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no state and get the
  // default handling.
  if (GetWindowLongPtrW(box, GWLP_USERDATA) == 0) {
    return DefWindowProcW(box, message, wparam, lparam);
  }
  if (message == pick_message) return Pick(box, static_cast<int>(wparam));
  if (message == color_message) return StateOf(box).index;
  switch (message) {
    case WM_NCDESTROY: {
      ClosePalette(box);
      // The palette goes first, because its painting and its capture handling read this state.
      delete &StateOf(box);
      SetWindowLongPtrW(box, GWLP_USERDATA, 0);
      break;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(box, &paint);
      PaintBox(box, dc);
      EndPaint(box, &paint);
      return 0;
    }
    // WM_PAINT covers the whole client area, so skipping the erase avoids flicker.
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      StateOf(box).font = reinterpret_cast<HFONT>(wparam);
      // LOWORD(lparam) is WM_SETFONT's redraw flag.
      if (LOWORD(lparam) != 0) InvalidateRect(box, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(StateOf(box).font);
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (message == WM_KILLFOCUS) ClosePalette(box);
      InvalidateRect(box, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(box);
      if (StateOf(box).palette != nullptr) {
        ClosePalette(box);
      } else {
        OpenPaletteOf(box);
      }
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      // Escape is kept only while the palette is open; otherwise it goes on to DefWindowProcW.
      if (wparam == VK_ESCAPE && StateOf(box).palette != nullptr) {
        ClosePalette(box);
        return 0;
      }
      if (wparam == VK_F4 || wparam == VK_SPACE) {
        OpenPaletteOf(box);
        return 0;
      }
      break;
    // Alt+Down arrives as a system key, not as WM_KEYDOWN.
    case WM_SYSKEYDOWN:
      if (wparam == VK_DOWN) {
        OpenPaletteOf(box);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(box, message, wparam, lparam);
}

// The current cell is marked by two black frames and a white one inside them, each inset one pixel
// from the last.
void PaintPalette(HWND palette, HDC dc, int current, int cell) {
  RECT rect;
  GetClientRect(palette, &rect);
  FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
  for (int index = 1; index <= kLastIndex; ++index) {
    RECT swatch = PaletteCell(index, cell);
    InflateRect(&swatch, -1, -1);
    PaintSwatch(dc, swatch, index);
  }
  if (HasSwatch(current)) {
    RECT mark = PaletteCell(current, cell);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FrameRect(dc, &mark, black);
    InflateRect(&mark, -1, -1);
    FrameRect(dc, &mark, black);
    DeleteObject(black);
    InflateRect(&mark, -1, -1);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FrameRect(dc, &mark, white);
    DeleteObject(white);
  }
}

LRESULT CALLBACK PaletteProc(HWND palette, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(palette, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(palette, message, wparam, lparam);
  }
  HWND box = reinterpret_cast<HWND>(GetWindowLongPtrW(palette, GWLP_USERDATA));
  if (box == nullptr) return DefWindowProcW(palette, message, wparam, lparam);
  // The coordinates are cast through short so that a point left of or above the client area,
  // reported under capture, stays negative.
  const POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(palette, &paint);
      PaintPalette(palette, dc, StateOf(box).index, CellSize(palette));
      EndPaint(palette, &paint);
      return 0;
    }
    case WM_MOUSEACTIVATE:
      // This keeps the dialog active and the focus in the box while the palette is clicked.
      return MA_NOACTIVATE;
    case WM_LBUTTONDOWN: {
      // A press outside closes the palette unpicked, as a drop-down list does.
      RECT client;
      GetClientRect(palette, &client);
      if (!PtInRect(&client, point)) ClosePalette(box);
      return 0;
    }
    // A release over a gap between cells, or outside the palette, leaves it open. The palette
    // closes before Pick, so the parent's handler runs with it gone.
    case WM_LBUTTONUP: {
      const int index = PaletteIndexAt(point, CellSize(palette));
      if (index == 0) return 0;
      ClosePalette(box);
      Pick(box, index);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // lparam names the window taking capture, such as a message box. The state check skips the
      // case where ClosePalette already cleared the handle and is destroying the window itself.
      if (reinterpret_cast<HWND>(lparam) != palette && StateOf(box).palette == palette) {
        StateOf(box).palette = nullptr;
        InvalidateRect(box, nullptr, TRUE);
        DestroyWindow(palette);
      }
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(palette, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(palette, message, wparam, lparam);
}

}  // namespace

void RegisterColorClasses() {
  // The static initializer registers both classes once per process. A failed registration is not
  // reported.
  static const bool registered = [] {
    WNDCLASSW box{};
    box.lpfnWndProc = BoxProc;
    box.hInstance = GetModuleHandleW(nullptr);
    box.hCursor = LoadCursorW(nullptr, kArrow);
    box.lpszClassName = drive::kColorClass;
    WNDCLASSW palette{};
    palette.style = CS_DROPSHADOW;
    palette.lpfnWndProc = PaletteProc;
    palette.hInstance = GetModuleHandleW(nullptr);
    palette.hCursor = LoadCursorW(nullptr, kArrow);
    palette.lpszClassName = kPaletteClass;
    return RegisterClassW(&box) != 0 && RegisterClassW(&palette) != 0;
  }();
  (void)registered;
}

HWND CreateColorBox(HWND parent, int id, const RECT& rect, DWORD style) {
  RegisterColorClasses();
  // The dialog ID goes in the HMENU argument, as for any child window.
  return CreateWindowExW(0, drive::kColorClass, L"", WS_CHILD | style, rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

void SetColorIndex(HWND box, int index) {
  BoxState& state = StateOf(box);
  if (state.index == index) return;
  state.index = index;
  InvalidateRect(box, nullptr, TRUE);
}

int ColorIndex(HWND box) {
  return StateOf(box).index;
}

// Worked with cell 14, so margin 7. Index 25 lies in column (25-10)/10 = 1 with top 7+5*14 = 77,
// giving {21, 77, 35, 91}. Index 3 lies in column 2 with top 7+140+7 = 154. Index 252 lies in
// column 24-6+2 = 20.
RECT PaletteCell(int index, int cell) {
  const int margin = cell / 2;
  int column = 0;
  int top = 0;
  if (index >= kFirstHue && index < kFirstGrey) {
    column = (index - kFirstHue) / kShades;
    top = margin + ((index - kFirstHue) % kShades) * cell;
  } else if (index >= 1 && index <= kLastNamed) {
    column = index - 1;
    top = margin + kShades * cell + margin;
  } else if (index >= kFirstGrey && index <= kLastIndex) {
    column = kHues - (kLastIndex - kFirstGrey + 1) + (index - kFirstGrey);
    top = margin + kShades * cell + margin;
  } else {
    return {};
  }
  const int left = margin + column * cell;
  return {left, top, left + cell, top + cell};
}

// Cells never overlap, so the first hit is the only one; points in margins and gaps give 0.
int PaletteIndexAt(POINT point, int cell) {
  for (int index = 1; index <= kLastIndex; ++index) {
    const RECT rect = PaletteCell(index, cell);
    if (PtInRect(&rect, point)) return index;
  }
  return 0;
}

// With cell 14 this gives 350×175. The last column ends at 343 and the lower row at 168, and each
// has half a cell of margin after it.
SIZE PaletteSize(int cell) {
  return {cell + kHues * cell, cell + (kShades + 1) * cell + cell / 2};
}

HWND OpenPalette(HWND box) {
  return StateOf(box).palette;
}

}  // namespace arv::win::ui
