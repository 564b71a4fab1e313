#include "platform/win/ui/form_window.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/layout/mirror_scope.h"
#include "platform/win/ui/color_box.h"
#include "platform/win/ui/drive.h"
#include "platform/win/ui/win_windowing.h"
#include "platform/win/wide.h"

namespace arv::win::ui {

namespace {

// Asks a form window to destroy itself once the event that unloaded its
// form has returned.
constexpr UINT kDestroyLater = WM_APP + 1;
// The height of the dialogs' drop-down combo boxes in the design; the colour
// control is drawn as one, whatever room the design gives it.
constexpr int kComboTwips = 315;
// Entries a dropped combo list shows before it scrolls.
constexpr int kDroppedEntries = 12;

using layout::MirrorScope;

std::wstring WindowText(HWND window) {
  return drive::TextOf(window);
}

void SetText(HWND window, const std::string& text) {
  const std::wstring wide = Wide(text);
  if (WindowText(window) != wide) SetWindowTextW(window, wide.c_str());
}

// The name a window carries for other processes, as a global atom that goes
// with the window.
void Name(HWND window, const std::string& name) {
  const ATOM atom = GlobalAddAtomW(Wide(name).c_str());
  SetPropW(window, drive::kNameProperty, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(atom)));
}

void Unname(HWND window) {
  const auto atom =
      static_cast<ATOM>(reinterpret_cast<UINT_PTR>(RemovePropW(window, drive::kNameProperty)));
  if (atom != 0) GlobalDeleteAtom(atom);
}

// Entries of a list shown without their trailing blanks: the list scrolls
// as far as its longest entry and no further.
std::wstring Shown(const std::string& entry) {
  std::wstring text = Wide(entry);
  while (!text.empty() && text.back() == L' ') text.pop_back();
  return text;
}

// Redoes only the entries after those the window shows already: a list is
// filled an entry at a time, and rebuilding it whole on each would make a
// refill quadratic. `combo` picks the CB_ or LB_ messages. Returns the
// index of the first entry added, or -1.
int MirrorEntries(HWND list, bool combo, const std::vector<host::ListEntry>& entries) {
  const UINT get_count = combo ? CB_GETCOUNT : LB_GETCOUNT;
  const UINT get_length = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
  const UINT get_text = combo ? CB_GETLBTEXT : LB_GETTEXT;
  const UINT get_data = combo ? CB_GETITEMDATA : LB_GETITEMDATA;
  const UINT set_data = combo ? CB_SETITEMDATA : LB_SETITEMDATA;
  const UINT add = combo ? CB_ADDSTRING : LB_ADDSTRING;
  const UINT remove = combo ? CB_DELETESTRING : LB_DELETESTRING;
  const int count = static_cast<int>(SendMessageW(list, get_count, 0, 0));
  const int wanted = static_cast<int>(entries.size());
  int same = 0;
  for (; same < count && same < wanted; ++same) {
    const host::ListEntry& entry = entries[static_cast<std::size_t>(same)];
    const auto length = SendMessageW(list, get_length, static_cast<WPARAM>(same), 0);
    std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    SendMessageW(list, get_text, static_cast<WPARAM>(same), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
    const auto data =
        static_cast<std::int32_t>(SendMessageW(list, get_data, static_cast<WPARAM>(same), 0));
    if (text != Wide(entry.text) || data != entry.data) break;
  }
  for (int i = count - 1; i >= same; --i) SendMessageW(list, remove, static_cast<WPARAM>(i), 0);
  for (int i = same; i < wanted; ++i) {
    const host::ListEntry& entry = entries[static_cast<std::size_t>(i)];
    const std::wstring text = Wide(entry.text);
    const auto at = SendMessageW(list, add, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(list, set_data, static_cast<WPARAM>(at), static_cast<LPARAM>(entry.data));
  }
  return same < wanted ? same : -1;
}

// The width a label's caption needs in the label's font, its access key's
// ampersand not counted.
int CaptionWidth(HWND label, const std::string& caption) {
  const std::wstring text = Wide(caption);
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
  RECT room{0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &room, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  return room.right - room.left;
}

// Twips to pixels at the screen's logical dpi.
layout::Twips ScreenTwips() {
  HDC screen = GetDC(nullptr);
  const layout::Twips twips(GetDeviceCaps(screen, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  return twips;
}

}  // namespace

// Makes the window of each kind of control and keeps how it mirrors its
// control. What the user does with it arrives as a notification (Notified).
class FormWindow::Builder : public host::ControlVisitor {
 public:
  explicit Builder(FormWindow& view) : view_(view) {}

  void Next(int index) { id_ = drive::kFirstControlId + index; }

  // The frames lie over the tab strip: it goes below every other control.
  // A window made later goes below those made before it.
  void LayTabStripsUnder() const {
    for (HWND w : tab_strips_) {
      SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }

  void Visit(host::Label& c) override {
    HWND w = Make(c, WC_STATICW, SS_LEFT, 0);
    Bind(c, w, [&c, w] { SetText(w, c.Caption()); });
  }

  void Visit(host::Frame& c) override {
    // A container of its own, so the keyboard reaches the controls in it.
    HWND w = Make(c, WC_BUTTONW, BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
    Bind(c, w, [&c, w] { SetText(w, c.Caption()); });
  }

  void Visit(host::Button& c) override {
    HWND w = Make(c, WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP, 0);
    Bind(c, w, [&c, w] { SetText(w, c.Caption()); });
  }

  void Visit(host::TextBox& c) override {
    HWND w = Make(c, WC_EDITW, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE);
    Bind(c, w, [&c, w] {
      if (WindowText(w) == Wide(c.Text())) return;
      SetText(w, c.Text());
      // A text longer than the box shows its start.
      SendMessageW(w, EM_SETSEL, 0, 0);
      SendMessageW(w, EM_SCROLLCARET, 0, 0);
    });
  }

  void Visit(host::CheckBox& c) override {
    // Not an automatic box: the model decides what a click makes of it.
    HWND w = Make(c, WC_BUTTONW, BS_3STATE | WS_TABSTOP, 0);
    Bind(c, w, [&c, w] {
      SetText(w, c.Caption());
      if (SendMessageW(w, BM_GETCHECK, 0, 0) != c.Value()) {
        SendMessageW(w, BM_SETCHECK, static_cast<WPARAM>(c.Value()), 0);
      }
    });
  }

  void Visit(host::ComboBox& c) override {
    HWND w = Make(c, WC_COMBOBOXW, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 0);
    // Text set into the edit part tells nobody (the edit of a combo sends no
    // change for it): the view hears it there.
    if (HWND edit = drive::ComboEdit(w)) {
      SetWindowSubclass(edit, ComboEditProc, 0, reinterpret_cast<DWORD_PTR>(&view_));
    }
    Bind(c, w, [&c, w] {
      COMBOBOXINFO info{};
      info.cbSize = sizeof info;
      GetComboBoxInfo(w, &info);
      const std::wstring before = WindowText(w);
      DWORD start = 0;
      DWORD end = 0;
      SendMessageW(w, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
      MirrorEntries(w, true, c.Entries());
      if (SendMessageW(w, CB_GETCURSEL, 0, 0) != c.ListIndex()) {
        SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(c.ListIndex()), 0);
      }
      SetText(w, c.Text());
      // Typing goes on where it was when the text stayed the same; another
      // text shows its start.
      if (WindowText(w) == before) {
        SendMessageW(w, CB_SETEDITSEL, 0, MAKELPARAM(start, end));
      } else if (info.hwndItem != nullptr) {
        SendMessageW(info.hwndItem, EM_SETSEL, 0, 0);
      }
    });
  }

  void Visit(host::ListBox& c) override {
    HWND w = Make(c, WC_LISTBOXW,
                  LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP,
                  WS_EX_CLIENTEDGE);
    auto widest = std::make_shared<int>(0);
    Bind(c, w, [&c, w, widest] {
      const int added = MirrorEntries(w, false, c.Entries());
      if (c.ListCount() == 0) *widest = 0;
      if (added >= 0) {
        // Entries of fixed-width columns keep their padding: cut at the
        // edge, and scrolled to as far as the longest entry reaches.
        HDC dc = GetDC(w);
        HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(w, WM_GETFONT, 0, 0)));
        for (int i = added; i < c.ListCount(); ++i) {
          const std::wstring text = Shown(c.List(i));
          SIZE size{};
          GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
          *widest = std::max(*widest, static_cast<int>(size.cx) + 4);
        }
        SelectObject(dc, old);
        ReleaseDC(w, dc);
      }
      SendMessageW(w, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(*widest), 0);
      if (SendMessageW(w, LB_GETCURSEL, 0, 0) != c.ListIndex()) {
        SendMessageW(w, LB_SETCURSEL, static_cast<WPARAM>(c.ListIndex()), 0);
      }
    });
  }

  void Visit(host::TabStrip& c) override {
    HWND w = Make(c, WC_TABCONTROLW, WS_TABSTOP, 0);
    tab_strips_.push_back(w);
    Bind(c, w, [&c, w] {
      const int count = static_cast<int>(c.Tabs().size());
      bool same = TabCtrl_GetItemCount(w) == count;
      std::wstring joined;
      for (int i = 0; i < count; ++i) {
        const std::wstring caption = Wide(c.Tabs()[static_cast<std::size_t>(i)]);
        if (i > 0) joined += drive::kTabCaptionSeparator;
        joined += caption;
        if (!same) continue;
        wchar_t shown[256] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = shown;
        item.cchTextMax = 256;
        same = SendMessageW(w, TCM_GETITEMW, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(&item)) != FALSE &&
               caption == shown;
      }
      if (!same) {
        TabCtrl_DeleteAllItems(w);
        for (int i = 0; i < count; ++i) {
          std::wstring caption = Wide(c.Tabs()[static_cast<std::size_t>(i)]);
          TCITEMW item{};
          item.mask = TCIF_TEXT;
          item.pszText = caption.data();
          SendMessageW(w, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        }
      }
      // The captions for other processes, which cannot ask the items.
      if (WindowText(w) != joined) SetWindowTextW(w, joined.c_str());
      if (TabCtrl_GetCurSel(w) != c.SelectedIndex()) TabCtrl_SetCurSel(w, c.SelectedIndex());
    });
  }

  void Visit(host::ColorControl& c) override {
    HWND w = Place(c, CreateColorBox(Parent(c), id_, RECT{}, WS_CLIPSIBLINGS | WS_TABSTOP));
    Bind(c, w, [&c, w] { SetColorIndex(w, c.Color()); });
  }

 private:
  HWND Parent(const host::Control& c) const {
    if (c.Container().empty()) return view_.window_;
    return view_.bindings_.at(view_.form_.Find(c.Container())).window;
  }

  HWND Make(host::Control& c, const wchar_t* window_class, DWORD style, DWORD ex_style) {
    HWND w = CreateWindowExW(ex_style, window_class, L"", WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0,
                             0, 0, Parent(c), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)),
                             GetModuleHandleW(nullptr), nullptr);
    return Place(c, w);
  }

  HWND Place(host::Control& c, HWND w) {
    if (w == nullptr) {
      throw std::runtime_error("cannot make the window of " + c.Name() + ": " +
                               SystemMessage(GetLastError()));
    }
    SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    Name(w, c.Name());
    SetWindowSubclass(w, ControlProc, 0, reinterpret_cast<DWORD_PTR>(&view_));
    return w;
  }

  void Bind(host::Control& c, HWND w, std::function<void()> mirror) {
    Binding& binding = view_.bindings_[&c];
    binding = Binding{&c, w, std::move(mirror)};
    view_.by_window_[w] = &binding;
  }

  FormWindow& view_;
  int id_ = drive::kFirstControlId;
  std::vector<HWND> tab_strips_;
};

void FormWindow::RegisterClasses() {
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSW form{};
    form.lpfnWndProc = FormProc;
    form.hInstance = GetModuleHandleW(nullptr);
    form.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    form.lpszClassName = drive::kFormClass;
    return RegisterClassW(&form) != 0;
  }();
  (void)registered;
}

FormWindow::FormWindow(host::Form& form, WinWindowing& windowing, HWND owner)
    : form_(form), windowing_(windowing), twips_(ScreenTwips()) {
  RegisterClasses();
  RegisterColorClasses();
  const bool sizable = form.BorderStyle() == host::Form::Border::kSizable;
  const DWORD style =
      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | (sizable ? WS_THICKFRAME : 0);
  const DWORD ex_style = WS_EX_CONTROLPARENT | (sizable ? 0 : WS_EX_DLGMODALFRAME) |
                         (form.Topmost() ? WS_EX_TOPMOST : 0);
  CreateWindowExW(ex_style, drive::kFormClass, Wide(form.Caption()).c_str(), style, CW_USEDEFAULT,
                  CW_USEDEFAULT, 100, 100, form.ShowInTaskbar() ? nullptr : owner, nullptr,
                  GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) {
    throw std::runtime_error("cannot make the window of " + form.Name() + ": " +
                             SystemMessage(GetLastError()));
  }
  owner_ = owner;
  Name(window_, form.Name());
  {
    const MirrorScope scope(mirroring_);
    Builder builder(*this);
    int index = 0;
    for (const auto& control : form.Controls()) {
      builder.Next(index++);
      control->Accept(builder);
    }
    builder.LayTabStripsUnder();
    for (const auto& control : form.Controls()) Mirror(*control);
    MirrorForm();
  }
  form.AddObserver(*this);
}

FormWindow::~FormWindow() {
  Detach();
  if (window_ != nullptr) DestroyWindow(window_);
}

void FormWindow::Detach() {
  if (detached_) return;
  form_.RemoveObserver(*this);
  detached_ = true;
}

void FormWindow::DestroyLater() {
  Detach();
  if (window_ != nullptr) PostMessageW(window_, kDestroyLater, 0, 0);
}

void FormWindow::ShowWindow(bool activate) {
  if (!shown_before_) {
    shown_before_ = true;
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame;
    GetWindowRect(window_, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (form_.Topmost()) KeepOnTop();
  ::ShowWindow(window_, activate ? SW_SHOW : SW_SHOWNOACTIVATE);
}

void FormWindow::HideWindow() {
  ::ShowWindow(window_, SW_HIDE);
}

void FormWindow::KeepOnTop() {
  if ((GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0) return;
  SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void FormWindow::ControlChanged(host::Control& control) {
  Mirror(control);
}

void FormWindow::FormChanged(host::Form&) {
  MirrorForm();
}

FormWindow::Binding* FormWindow::BindingOf(HWND window) {
  const auto it = by_window_.find(window);
  return it == by_window_.end() ? nullptr : it->second;
}

LRESULT FormWindow::User(const std::function<void(host::EventRunner&)>& action) {
  if (mirroring_ > 0 || detached_) return drive::kRefused;
  return windowing_.UserEvent(*this, action) ? drive::kDone : drive::kRefused;
}

LRESULT FormWindow::UserOn(host::Control& control,
                           const std::function<void(host::EventRunner&)>& action) {
  if (mirroring_ > 0 || detached_) return drive::kRefused;
  const LRESULT result = User(action);
  // Whatever the model made of the input is what shows.
  if (!detached_) Mirror(control);
  return result;
}

LRESULT FormWindow::Notified(HWND child, UINT code) {
  Binding* binding = BindingOf(child);
  if (binding == nullptr || mirroring_ > 0 || detached_) return drive::kRefused;
  host::Control& c = *binding->control;
  switch (c.Kind()) {
    case host::ControlKind::kTextBox:
      if (code != EN_CHANGE) break;
      return UserOn(
          c, [&c, text = Narrow(WindowText(child))](host::EventRunner& e) { e.Type(c, text); });
    case host::ControlKind::kComboBox:
      if (code == CBN_SELCHANGE) {
        const int index = static_cast<int>(SendMessageW(child, CB_GETCURSEL, 0, 0));
        return UserOn(c, [&c, index](host::EventRunner& e) { e.Pick(c, index); });
      }
      if (code == CBN_EDITCHANGE) {
        // Told twice when the combo forwards its edit part's change too.
        std::string text = Narrow(WindowText(child));
        if (text == static_cast<host::ComboBox&>(c).Text()) return drive::kDone;
        return UserOn(c, [&c, &text](host::EventRunner& e) { e.Type(c, text); });
      }
      break;
    case host::ControlKind::kListBox:
      if (code == LBN_SELCHANGE) {
        const int index = static_cast<int>(SendMessageW(child, LB_GETCURSEL, 0, 0));
        return UserOn(c, [&c, index](host::EventRunner& e) { e.Pick(c, index); });
      }
      if (code == LBN_DBLCLK) return UserOn(c, [&c](host::EventRunner& e) { e.DblClick(c); });
      break;
    case host::ControlKind::kButton:
      if (code == BN_CLICKED) return UserOn(c, [&c](host::EventRunner& e) { e.Click(c); });
      break;
    case host::ControlKind::kCheckBox: {
      if (code != BN_CLICKED) break;
      int value = 0;
      if (binding->checked_by_other) {
        // Another process set the state, then told of the click.
        value = static_cast<int>(SendMessageW(child, BM_GETCHECK, 0, 0));
      } else {
        // The person's click ticks a greyed or unticked box and unticks a
        // ticked one; only code greys a box.
        value = static_cast<host::CheckBox&>(c).Value() == 1 ? 0 : 1;
      }
      binding->checked_by_other = false;
      return UserOn(c, [&c, value](host::EventRunner& e) { e.Check(c, value); });
    }
    case host::ControlKind::kTabStrip: {
      if (code != TCN_SELCHANGE) break;
      const int index = TabCtrl_GetCurSel(child);
      const auto& tabs = static_cast<host::TabStrip&>(c).Tabs();
      if (index < 0 || index >= static_cast<int>(tabs.size())) break;
      return UserOn(c, [&c, caption = tabs[static_cast<std::size_t>(index)]](host::EventRunner& e) {
        e.SelectTab(c, caption);
      });
    }
    case host::ControlKind::kColorControl:
      if (code != kColorPicked) break;
      return UserOn(
          c, [&c, index = ColorIndex(child)](host::EventRunner& e) { e.PickColor(c, index); });
    case host::ControlKind::kLabel:
    case host::ControlKind::kFrame:
      break;
  }
  return drive::kRefused;
}

void FormWindow::Mirror(host::Control& control) {
  const auto it = bindings_.find(&control);
  if (it == bindings_.end()) return;
  const MirrorScope scope(mirroring_);
  HWND w = it->second.window;
  EnableWindow(w, control.Enabled() ? TRUE : FALSE);
  const bool shown = (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown != control.Visible()) ::ShowWindow(w, control.Visible() ? SW_SHOWNA : SW_HIDE);
  it->second.mirror();
  RECT rect = Placement(control);
  if (control.Kind() == host::ControlKind::kComboBox) {
    SetComboHeight(w, rect);
  } else if (control.Kind() == host::ControlKind::kColorControl) {
    rect.bottom =
        rect.top + std::min(rect.bottom - rect.top, static_cast<LONG>(twips_.Y(kComboTwips)));
  }
  SetWindowPos(w, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::SetComboHeight(HWND combo, RECT& rect) const {
  // A drop-down combo is as high as its edit part, whose height follows
  // the height of its entries; the height it is given is that of the
  // dropped list. The edit part gets the design's height: what the frame
  // round it takes is learnt from the combo itself.
  const int wanted = rect.bottom - rect.top;
  int asked = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  for (int attempt = 0; attempt < 3; ++attempt) {
    RECT closed;
    GetWindowRect(combo, &closed);
    const int height = closed.bottom - closed.top;
    if (height == wanted || asked + wanted - height <= 0) break;
    asked += wanted - height;
    SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), asked);
  }
  const int entry = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  rect.bottom = rect.top + wanted + kDroppedEntries * std::max(entry, 1) + 2;
}

RECT FormWindow::Placement(const host::Control& control) const {
  layout::Room room;
  if (control.Kind() == host::ControlKind::kLabel && !control.Caption().empty()) {
    room.caption = CaptionWidth(bindings_.at(&control).window, control.Caption());
  }
  if (form_.BorderStyle() == host::Form::Border::kSizable && design_.cx != 0) {
    RECT client;
    GetClientRect(window_, &client);
    room.extra_width = static_cast<int>(client.right - design_.cx);
    room.extra_height = static_cast<int>(client.bottom - design_.cy);
  }
  const layout::Pixels at = layout::Placement(form_, control, twips_, room);
  return {at.left, at.top, at.left + at.width, at.top + at.height};
}

void FormWindow::PlaceControls() {
  for (auto& [control, binding] : bindings_) Mirror(*binding.control);
}

void FormWindow::MirrorForm() {
  const MirrorScope scope(mirroring_);
  SetText(window_, form_.Caption());
  const bool sizable = form_.BorderStyle() == host::Form::Border::kSizable;
  DWORD style = static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE));
  DWORD ex_style = static_cast<DWORD>(GetWindowLongW(window_, GWL_EXSTYLE));
  const DWORD wanted_style =
      sizable ? (style | WS_THICKFRAME) : (style & ~static_cast<DWORD>(WS_THICKFRAME));
  const DWORD wanted_ex = sizable ? (ex_style & ~static_cast<DWORD>(WS_EX_DLGMODALFRAME))
                                  : (ex_style | WS_EX_DLGMODALFRAME);
  UINT frame_changed = 0;
  if (wanted_style != style || wanted_ex != ex_style) {
    SetWindowLongW(window_, GWL_STYLE, static_cast<LONG>(wanted_style));
    SetWindowLongW(window_, GWL_EXSTYLE, static_cast<LONG>(wanted_ex));
    style = wanted_style;
    ex_style = wanted_ex;
    frame_changed = SWP_FRAMECHANGED;
  }
  // An owned window has no button on the task bar.
  HWND owner = form_.ShowInTaskbar() ? nullptr : owner_;
  if (GetWindow(window_, GW_OWNER) != owner) {
    SetWindowLongPtrW(window_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  }
  const SIZE client{twips_.X(form_.Width()), twips_.Y(form_.Height())};
  // A sizable window keeps the user's own size until the design's changes.
  if (!sizable || client.cx != design_.cx || client.cy != design_.cy || frame_changed != 0) {
    RECT outer{0, 0, client.cx, client.cy};
    AdjustWindowRectEx(&outer, style, FALSE, ex_style);
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | frame_changed);
  }
  design_ = client;
  if (form_.Topmost()) KeepOnTop();
  if (sizable) PlaceControls();
}

LRESULT FormWindow::TwipsOf(const host::Control* control, WPARAM which) const {
  if (control == nullptr) {
    if (which == drive::kWidth) return form_.Width();
    if (which == drive::kHeight) return form_.Height();
    return 0;
  }
  switch (which) {
    case drive::kLeft:
      return control->Left();
    case drive::kTop:
      return control->Top();
    case drive::kWidth:
      return control->Width();
    case drive::kHeight:
      return control->Height();
    default:
      return 0;
  }
}

LRESULT CALLBACK FormWindow::FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    Unname(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return self->windowing_.Guarded([&] { return self->Handle(message, wparam, lparam); });
}

LRESULT FormWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  static const UINT twips_message = drive::Message(drive::kTwipsMessage);
  if (message == twips_message) return TwipsOf(nullptr, wparam);
  switch (message) {
    case WM_COMMAND:
      // Enter and Escape outside a control that takes them come as IDOK and
      // IDCANCEL with no control: no button of the dialogs is a default or
      // cancel button, but Enter presses the button that has the focus.
      if (lparam == 0) {
        Binding* focused = BindingOf(GetFocus());
        if (LOWORD(wparam) == IDOK && focused != nullptr &&
            focused->control->Kind() == host::ControlKind::kButton) {
          SendMessageW(focused->window, BM_CLICK, 0, 0);
        }
        return 0;
      }
      return Notified(reinterpret_cast<HWND>(lparam), HIWORD(wparam));
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header->code == TCN_SELCHANGE) return Notified(header->hwndFrom, header->code);
      return 0;
    }
    case WM_CLOSE:
      // Only the model's close handling hides the window.
      User([this](host::EventRunner& e) { e.Close(form_); });
      return 0;
    case WM_SIZE:
      if (form_.BorderStyle() == host::Form::Border::kSizable && mirroring_ == 0) PlaceControls();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus)) focus_ = focus;
      } else {
        windowing_.Activated(*this);
        HWND focus = focus_ != nullptr && IsChild(window_, focus_) && IsWindowVisible(focus_) &&
                             IsWindowEnabled(focus_)
                         ? focus_
                         : GetNextDlgTabItem(window_, nullptr, FALSE);
        if (focus != nullptr) SetFocus(focus);
      }
      return 0;
    case WM_NEXTDLGCTL: {
      // The dialog manager moves the focus with this (Tab, a label's access
      // key); a window of its own class answers it as a dialog would.
      HWND next = nullptr;
      if (LOWORD(lparam) != 0) {
        next = reinterpret_cast<HWND>(wparam);
      } else {
        next = GetNextDlgTabItem(window_, GetFocus(), wparam != 0 ? TRUE : FALSE);
      }
      if (next != nullptr) SetFocus(next);
      return 0;
    }
    case kDestroyLater:
      DestroyWindow(window_);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

LRESULT CALLBACK FormWindow::ControlProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                         UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<FormWindow*>(data);
  Binding* binding = self->BindingOf(window);
  if (message == WM_NCDESTROY || binding == nullptr) {
    if (message == WM_NCDESTROY) {
      Unname(window);
      RemoveWindowSubclass(window, ControlProc, 0);
      self->by_window_.erase(window);
    }
    return DefSubclassProc(window, message, wparam, lparam);
  }
  return self->windowing_.Guarded(
      [&] { return self->HandleControl(*binding, message, wparam, lparam); });
}

LRESULT CALLBACK FormWindow::ComboEditProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam,
                                           UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<FormWindow*>(data);
  if (message == WM_NCDESTROY) RemoveWindowSubclass(edit, ComboEditProc, 0);
  const LRESULT result = DefSubclassProc(edit, message, wparam, lparam);
  if (message == WM_SETTEXT && self->mirroring_ == 0) {
    self->windowing_.Guarded([&] { return self->Notified(GetParent(edit), CBN_EDITCHANGE); });
  }
  return result;
}

LRESULT FormWindow::HandleControl(Binding& binding, UINT message, WPARAM wparam, LPARAM lparam) {
  static const UINT key_message = drive::Message(drive::kKeyMessage);
  static const UINT select_tab_message = drive::Message(drive::kSelectTabMessage);
  static const UINT selected_tab_message = drive::Message(drive::kSelectedTabMessage);
  static const UINT twips_message = drive::Message(drive::kTwipsMessage);
  HWND w = binding.window;
  host::Control& c = *binding.control;
  const host::ControlKind kind = c.Kind();

  if (message == twips_message) return TwipsOf(&c, wparam);
  if (message == key_message) {
    const int code = static_cast<int>(wparam);
    return UserOn(c, [&c, code](host::EventRunner& e) { e.Key(c, code); });
  }
  if (kind == host::ControlKind::kTabStrip) {
    if (message == selected_tab_message) return TabCtrl_GetCurSel(w);
    if (message == select_tab_message) {
      if (wparam >= static_cast<WPARAM>(TabCtrl_GetItemCount(w))) return drive::kRefused;
      TabCtrl_SetCurSel(w, static_cast<int>(wparam));
      return Notified(w, TCN_SELCHANGE);
    }
  }

  switch (message) {
    case WM_COMMAND:
      if (kind == host::ControlKind::kComboBox && HIWORD(wparam) == EN_CHANGE) {
        // The edit part's own change, whoever made it: the combo forwards
        // it as CBN_EDITCHANGE only when its own state lets it.
        const LRESULT result = DefSubclassProc(w, message, wparam, lparam);
        Notified(w, CBN_EDITCHANGE);
        return result;
      }
      [[fallthrough]];
    case WM_NOTIFY:
      // A frame passes on what the controls in it tell.
      if (kind == host::ControlKind::kFrame) return SendMessageW(window_, message, wparam, lparam);
      break;
    case WM_ERASEBKGND:
      if (kind == host::ControlKind::kFrame) {
        // Opaque, like a frame lying over the tab strip.
        RECT rect;
        GetClientRect(w, &rect);
        FillRect(reinterpret_cast<HDC>(wparam), &rect, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
      }
      break;
    case BM_SETCHECK:
      // What the view sets mirrors the model; anything else was set by
      // another process, for the click it tells next.
      binding.checked_by_other = mirroring_ == 0;
      break;
    case WM_GETDLGCODE:
      if (kind == host::ControlKind::kTextBox) {
        // Enter and Escape reach the text box's key handling rather than
        // the dialog's navigation.
        LRESULT code = DefSubclassProc(w, message, wparam, lparam);
        const auto* typed = reinterpret_cast<const MSG*>(lparam);
        if (typed != nullptr && typed->message == WM_KEYDOWN &&
            (typed->wParam == VK_RETURN || typed->wParam == VK_ESCAPE)) {
          code |= DLGC_WANTALLKEYS;
        }
        return code;
      }
      break;
    case WM_CHAR:
      if (kind == host::ControlKind::kTextBox) {
        // The key is told before it changes the text, as the box tells it.
        const int code = static_cast<int>(wparam);
        if (code == 13 || code == 27 || code == 8 || (code >= 32 && code <= 255)) {
          UserOn(c, [&c, code](host::EventRunner& e) { e.Key(c, code); });
          if (!IsWindow(w)) return 0;
          // A one-line box has nothing to do with Enter and Escape.
          if (code == 13 || code == 27) return 0;
        }
      }
      break;
    default:
      break;
  }
  return DefSubclassProc(w, message, wparam, lparam);
}

}  // namespace arv::win::ui
