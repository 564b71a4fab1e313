// How another process drives the server's dialogs as a person would, and
// reads them back: the names, classes and window messages the Win32 views
// answer. Everything here crosses process boundaries (no pointers in posted
// or notification messages; only messages Windows marshals carry text).
//
// Finding windows
//   A form is a top-level window of class kFormClass; a control is a
//   descendant of it (a control in a frame is a child of the frame's group
//   box). Each carries the window property kNameProperty: a global atom of
//   the form's or control's name (NameOf). A control's dialog ID is
//   kFirstControlId + its index in the form's list of controls.
//   Window classes by kind: label "Static"; text box "Edit"; combo box
//   "ComboBox" (CBS_DROPDOWN, its edit part a child of class "Edit");
//   check box "Button" with BS_3STATE; frame "Button" with BS_GROUPBOX;
//   command button "Button" (BS_PUSHBUTTON); list box "ListBox"; tab strip
//   "SysTabControl32"; colour control kColorClass.
//
// Acting (each goes through the same path as the person's input, and runs
// the form's handler before the send returns)
//   set       WM_SETTEXT on the text box, or on the combo's edit part.
//   pick N    CB_SETCURSEL / LB_SETCURSEL, then WM_COMMAND(id, CBN_SELCHANGE
//             / LBN_SELCHANGE) with the control's window to its parent.
//   check V   BM_SETCHECK(V), then WM_COMMAND(id, BN_CLICKED) to the parent:
//             the view takes the state the box was given.
//   click     BM_CLICK on a button.
//   dblclick  WM_COMMAND(id, LBN_DBLCLK) to the list box's parent.
//   tab       kSelectTabMessage to the tab control, wParam the tab's index
//             (the captions: see kTabCaptionSeparator).
//   color N   kPickColorMessage to the colour control, wParam the index.
//   key CODE  kKeyMessage to the control, wParam the code (13 Enter, 27
//             Escape, or a typed character).
//   close     WM_CLOSE to the form.
//   The registered messages return kDone when the action reached the
//   model, kRefused when the view refused it (a disabled or hidden control,
//   an index out of range) and did nothing.
//   An action whose handler shows a message box or a question does not
//   return until the box is answered: send actions from a thread of their
//   own (WM_SETTEXT may not be posted), and meanwhile look for the box.
//
// Message boxes and questions
//   Windows of class kMessageBoxClass ("#32770") of the server's process,
//   owned by the dialog in use (or by none). MessageText reads the text;
//   IsErrorBox tells an error that ended an event (MB_ICONERROR) from a
//   message. Answer with BM_CLICK on the button IDOK, IDYES or IDNO.
//
// Reading back
//   Caption, text: WM_GETTEXT (form, label, frame, button, check box, text
//   box, combo box). Lists: CB_GETCOUNT, CB_GETLBTEXT, CB_GETITEMDATA,
//   CB_GETCURSEL and the LB_ equivalents. Check state: BM_GETCHECK. Tab
//   strip: kSelectedTabMessage returns the selected index, WM_GETTEXT the
//   captions joined by kTabCaptionSeparator. Colour: kColorMessage returns
//   the index. Enabled: IsWindowEnabled. Visible as the model says:
//   WS_VISIBLE in GWL_STYLE (IsWindowVisible also asks the parents). Form
//   shown: IsWindowVisible; topmost: WS_EX_TOPMOST in GWL_EXSTYLE. Place
//   and size in pixels: GetWindowRect; in the model's twips (which pixels
//   cannot give back exactly): kTwipsMessage to the form or control,
//   wParam one of kLeft, kTop, kWidth, kHeight (a form has only the size).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/windows_api.h"

namespace arv::win::drive {

inline constexpr wchar_t kFormClass[] = L"Arvelon.Form";
inline constexpr wchar_t kColorClass[] = L"Arvelon.Color";
inline constexpr wchar_t kMessageBoxClass[] = L"#32770";
inline constexpr wchar_t kNameProperty[] = L"Arvelon.Name";
inline constexpr int kFirstControlId = 1000;

// Names of the registered window messages (RegisterWindowMessageW).
inline constexpr wchar_t kSelectTabMessage[] = L"Arvelon.SelectTab";
inline constexpr wchar_t kPickColorMessage[] = L"Arvelon.PickColor";
inline constexpr wchar_t kKeyMessage[] = L"Arvelon.Key";
inline constexpr wchar_t kSelectedTabMessage[] = L"Arvelon.SelectedTab";
inline constexpr wchar_t kColorMessage[] = L"Arvelon.Color";
inline constexpr wchar_t kTwipsMessage[] = L"Arvelon.Twips";

inline constexpr LRESULT kDone = 1;
inline constexpr LRESULT kRefused = 0;

enum TwipsOf : WPARAM { kLeft = 0, kTop = 1, kWidth = 2, kHeight = 3 };

inline constexpr wchar_t kTabCaptionSeparator = L'\n';

// The text of a message box (the static with this ID, on Windows and Wine).
inline constexpr int kMessageTextId = 0xFFFF;

inline UINT Message(const wchar_t* name) {
  return RegisterWindowMessageW(name);
}

// The name a form or control window carries; empty for any other window.
inline std::wstring NameOf(HWND window) {
  const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(window, kNameProperty)));
  if (atom == 0) return {};
  wchar_t name[256];
  const UINT length = GlobalGetAtomNameW(atom, name, 256);
  return std::wstring(name, length);
}

inline std::wstring ClassOf(HWND window) {
  wchar_t name[64];
  const int length = GetClassNameW(window, name, 64);
  return std::wstring(name, static_cast<std::size_t>(length > 0 ? length : 0));
}

inline std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return text;
}

// The top-level window of the form of that name, of any process; null when
// the form has no window.
inline HWND FindForm(std::wstring_view name) {
  for (HWND window = FindWindowExW(nullptr, nullptr, kFormClass, nullptr); window != nullptr;
       window = FindWindowExW(nullptr, window, kFormClass, nullptr)) {
    if (NameOf(window) == name) return window;
  }
  return nullptr;
}

// The window of the form's control of that name (at any depth); null when
// there is none.
inline HWND FindControl(HWND parent, std::wstring_view name) {
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (NameOf(child) == name) return child;
    if (HWND inner = FindControl(child, name)) return inner;
  }
  return nullptr;
}

// The edit part of a combo box.
inline HWND ComboEdit(HWND combo) {
  return FindWindowExW(combo, nullptr, L"Edit", nullptr);
}

// The captions of a tab strip, in order.
inline std::vector<std::wstring> TabCaptions(HWND tab_control) {
  std::vector<std::wstring> captions;
  const std::wstring text = TextOf(tab_control);
  if (text.empty()) return captions;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(kTabCaptionSeparator, start);
    captions.push_back(text.substr(start, end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return captions;
}

// A visible message box of that process (0: of any), or null.
inline HWND FindMessageBox(DWORD process_id) {
  for (HWND box = FindWindowExW(nullptr, nullptr, kMessageBoxClass, nullptr); box != nullptr;
       box = FindWindowExW(nullptr, box, kMessageBoxClass, nullptr)) {
    DWORD owner_process = 0;
    GetWindowThreadProcessId(box, &owner_process);
    if (IsWindowVisible(box) && (process_id == 0 || owner_process == process_id)) return box;
  }
  return nullptr;
}

inline std::wstring MessageText(HWND box) {
  return TextOf(GetDlgItem(box, kMessageTextId));
}

// A box that shows an icon: only an error that ended an event has one.
inline bool IsErrorBox(HWND box) {
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const auto style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
    if (ClassOf(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON &&
        (style & WS_VISIBLE) != 0 && SendMessageW(child, STM_GETICON, 0, 0) != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace arv::win::drive
