// What the Win32 view tests share: pixels of twips at the screen's dpi, a
// check that a form's windows show exactly what its model holds (read back
// only through drive.h, as another process reads them), an answerer of
// message boxes on a thread of its own, a record of a form window's showing
// and hiding, and a server whose windowing is the Win32 one.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/odbc/record_sources.h"
#include "platform/win/registry_settings.h"
#include "platform/win/ui/drive.h"
#include "platform/win/ui/win_windowing.h"
#include "platform/win/wide.h"
#include "src/automation/server.h"
#include "tests/doubles/fake_cad.h"
#include "tests/doubles/fixed_process.h"
// After windows.h, which it needs.
#include <commctrl.h>

namespace arv::win::ui::testing {

namespace drive = arv::win::drive;

inline int Dpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi;
}

inline int Px(int twips) {
  return static_cast<int>(std::lround(twips * Dpi() / 1440.0));
}

// Where a window lies in its parent's client area.
inline RECT RectInParent(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

inline std::string Text(HWND window) {
  return Narrow(drive::TextOf(window));
}

inline bool StyleHas(HWND window, DWORD bits) {
  return (static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & bits) == bits;
}

inline bool Topmost(HWND window) {
  return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

inline LRESULT Send(HWND window, const wchar_t* registered, WPARAM wparam = 0) {
  return SendMessageW(window, drive::Message(registered), wparam, 0);
}

// The list entries of a combo (CB_) or list box (LB_) with their item data.
inline std::vector<host::ListEntry> Entries(HWND list, bool combo) {
  std::vector<host::ListEntry> entries;
  const auto count = SendMessageW(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const auto at = static_cast<WPARAM>(i);
    const auto length = SendMessageW(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, at, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(list, combo ? CB_GETLBTEXT : LB_GETTEXT, at,
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    entries.push_back(
        {Narrow(text),
         static_cast<std::int32_t>(SendMessageW(list, combo ? CB_GETITEMDATA : LB_GETITEMDATA, at, 0))});
  }
  return entries;
}

// Walks every control of the form and checks that its window shows what the
// control holds: name, dialog ID, class, parent, place (inside its frame),
// enabled and visible state, the model's twips, and what its kind holds.
class WindowCheck : public host::ControlVisitor {
 public:
  WindowCheck(HWND form_window, const host::Form& form) : form_window_(form_window), form_(form) {}

  static void Expect(const host::Form& form) {
    SCOPED_TRACE(form.Name());
    HWND window = drive::FindForm(Wide(form.Name()));
    ASSERT_NE(window, nullptr) << "no window of the form";
    EXPECT_EQ(drive::ClassOf(window), drive::kFormClass);
    EXPECT_EQ(Text(window), form.Caption());
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, Px(form.Width()));
    EXPECT_EQ(client.bottom, Px(form.Height()));
    EXPECT_EQ(Send(window, drive::kTwipsMessage, drive::kWidth), form.Width());
    EXPECT_EQ(Send(window, drive::kTwipsMessage, drive::kHeight), form.Height());
    EXPECT_EQ(IsWindowVisible(window) != FALSE, form.Visible());
    EXPECT_EQ(Topmost(window), form.Topmost());
    EXPECT_FALSE(StyleHas(window, WS_MINIMIZEBOX));
    EXPECT_FALSE(StyleHas(window, WS_MAXIMIZEBOX));
    EXPECT_TRUE(StyleHas(window, WS_SYSMENU));
    EXPECT_EQ(StyleHas(window, WS_THICKFRAME),
              form.BorderStyle() == host::Form::Border::kSizable);
    // An owned window has no button on the task bar.
    EXPECT_EQ(GetWindow(window, GW_OWNER) == nullptr, form.ShowInTaskbar());
    WindowCheck check(window, form);
    for (const auto& control : form.Controls()) {
      check.index_ = static_cast<int>(&control - form.Controls().data());
      control->Accept(check);
    }
  }

  void Visit(host::Label& c) override {
    if (HWND w = Common(c, L"Static")) {
      EXPECT_EQ(Text(w), c.Caption());
    }
  }
  void Visit(host::Frame& c) override {
    HWND w = Common(c, L"Button");
    if (w == nullptr) return;
    EXPECT_TRUE(StyleHas(w, BS_GROUPBOX));
    EXPECT_EQ(Text(w), c.Caption());
  }
  void Visit(host::Button& c) override {
    HWND w = Common(c, L"Button");
    if (w == nullptr) return;
    EXPECT_EQ(GetWindowLongW(w, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_EQ(Text(w), c.Caption());
  }
  void Visit(host::TextBox& c) override {
    if (HWND w = Common(c, L"Edit")) {
      EXPECT_EQ(Text(w), c.Text());
    }
  }
  void Visit(host::CheckBox& c) override {
    HWND w = Common(c, L"Button");
    if (w == nullptr) return;
    EXPECT_EQ(GetWindowLongW(w, GWL_STYLE) & BS_TYPEMASK, BS_3STATE);
    EXPECT_EQ(Text(w), c.Caption());
    EXPECT_EQ(SendMessageW(w, BM_GETCHECK, 0, 0), c.Value());
  }
  void Visit(host::ComboBox& c) override {
    HWND w = Common(c, L"ComboBox");
    if (w == nullptr) return;
    EXPECT_EQ(GetWindowLongW(w, GWL_STYLE) & 3, CBS_DROPDOWN);
    EXPECT_EQ(Entries(w, true), c.Entries());
    EXPECT_EQ(SendMessageW(w, CB_GETCURSEL, 0, 0), c.ListIndex());
    EXPECT_EQ(Text(w), c.Text());
    EXPECT_NE(drive::ComboEdit(w), nullptr);
  }
  void Visit(host::ListBox& c) override {
    HWND w = Common(c, L"ListBox");
    if (w == nullptr) return;
    EXPECT_EQ(Entries(w, false), c.Entries());
    EXPECT_EQ(SendMessageW(w, LB_GETCURSEL, 0, 0), c.ListIndex());
  }
  void Visit(host::TabStrip& c) override {
    HWND w = Common(c, L"SysTabControl32");
    if (w == nullptr) return;
    std::vector<std::string> captions;
    for (const std::wstring& caption : drive::TabCaptions(w)) captions.push_back(Narrow(caption));
    EXPECT_EQ(captions, c.Tabs());
    // The tabs themselves (a pointer message, so only in the process).
    ASSERT_EQ(SendMessageW(w, TCM_GETITEMCOUNT, 0, 0), static_cast<LRESULT>(c.Tabs().size()));
    for (std::size_t i = 0; i < c.Tabs().size(); ++i) {
      wchar_t shown[64] = {};
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = shown;
      item.cchTextMax = 64;
      SendMessageW(w, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
      EXPECT_EQ(Narrow(shown), c.Tabs()[i]);
    }
    EXPECT_EQ(Send(w, drive::kSelectedTabMessage), c.SelectedIndex());
  }
  void Visit(host::ColorControl& c) override {
    if (HWND w = Common(c, drive::kColorClass)) {
      EXPECT_EQ(Send(w, drive::kColorMessage), c.Color());
    }
  }

 private:
  HWND Common(const host::Control& c, const wchar_t* window_class) {
    SCOPED_TRACE(c.Name());
    HWND w = drive::FindControl(form_window_, Wide(c.Name()));
    EXPECT_NE(w, nullptr) << "no window";
    if (w == nullptr) return nullptr;
    EXPECT_EQ(drive::ClassOf(w), window_class);
    EXPECT_EQ(GetDlgCtrlID(w), drive::kFirstControlId + index_);
    HWND parent = c.Container().empty() ? form_window_
                                        : drive::FindControl(form_window_, Wide(c.Container()));
    EXPECT_EQ(GetParent(w), parent);
    RECT rect = RectInParent(w);
    // A label may take room to its right for its caption.
    if (c.Kind() == host::ControlKind::kLabel && rect.right - rect.left > Px(c.Width())) {
      rect.right = rect.left + Px(c.Width());
    }
    EXPECT_EQ(rect.left, Px(c.Left()));
    EXPECT_EQ(rect.top, Px(c.Top()));
    EXPECT_EQ(rect.right - rect.left, Px(c.Width()));
    // The system gives a drop-down combo the height of its edit part; the
    // colour control is drawn as one.
    const int height = c.Kind() == host::ControlKind::kColorControl
                           ? std::min(Px(c.Height()), Px(315))
                           : Px(c.Height());
    EXPECT_EQ(rect.bottom - rect.top, height);
    EXPECT_EQ(IsWindowEnabled(w) != FALSE, c.Enabled());
    EXPECT_EQ(StyleHas(w, WS_VISIBLE), c.Visible());
    EXPECT_EQ(Send(w, drive::kTwipsMessage, drive::kLeft), c.Left());
    EXPECT_EQ(Send(w, drive::kTwipsMessage, drive::kTop), c.Top());
    EXPECT_EQ(Send(w, drive::kTwipsMessage, drive::kWidth), c.Width());
    EXPECT_EQ(Send(w, drive::kTwipsMessage, drive::kHeight), c.Height());
    return w;
  }

  HWND form_window_;
  const host::Form& form_;
  int index_ = 0;
};

// Answers the message boxes of this process from a thread of its own, in
// order, with the buttons queued (IDOK, IDYES, IDNO), and keeps what each
// showed. A box with no answer queued is closed with its first button and
// counted as unexpected.
class BoxAnswerer {
 public:
  struct Seen {
    std::string text;
    bool error_icon = false;
    bool topmost = false;
    HWND owner = nullptr;
    std::string title;
    std::vector<int> buttons;
    std::vector<std::string> labels;
  };

  BoxAnswerer() : thread_([this] { Run(); }) {}
  ~BoxAnswerer() {
    stop_ = true;
    thread_.join();
  }
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  void Queue(int button) {
    const std::lock_guard lock(mutex_);
    queued_.push_back(button);
  }
  std::vector<Seen> Boxes() const {
    const std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Seen& box : Boxes()) texts.push_back(box.text);
    return texts;
  }
  int Unexpected() const { return unexpected_; }

 private:
  void Run() {
    while (!stop_) {
      HWND box = drive::FindMessageBox(GetCurrentProcessId());
      if (box != nullptr && box != answered_) Answer(box);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  void Answer(HWND box) {
    Seen seen;
    seen.text = Narrow(drive::MessageText(box));
    seen.error_icon = drive::IsErrorBox(box);
    seen.topmost = Topmost(box);
    seen.owner = GetWindow(box, GW_OWNER);
    seen.title = Text(box);
    for (int id : {IDOK, IDYES, IDNO, IDCANCEL}) {
      HWND button = GetDlgItem(box, id);
      if (button == nullptr || !StyleHas(button, WS_VISIBLE)) continue;
      seen.buttons.push_back(id);
      seen.labels.push_back(Text(button));
    }
    int answer = seen.buttons.empty() ? IDOK : seen.buttons.front();
    {
      const std::lock_guard lock(mutex_);
      if (queued_.empty()) {
        ++unexpected_;
      } else {
        answer = queued_.front();
        queued_.pop_front();
      }
      seen_.push_back(seen);
    }
    answered_ = box;
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(GetDlgItem(box, answer), BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &ignored);
  }

  mutable std::mutex mutex_;
  std::deque<int> queued_;
  std::vector<Seen> seen_;
  std::atomic<int> unexpected_ = 0;
  std::atomic<bool> stop_ = false;
  HWND answered_ = nullptr;
  std::thread thread_;
};

// Every showing and hiding of the top-level windows of this thread, with
// whether the window was topmost at that moment.
class ShowRecord {
 public:
  struct Event {
    HWND window;
    bool shown;
    bool topmost;
  };

  ShowRecord() {
    current_ = this;
    hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, Hook, nullptr, GetCurrentThreadId());
  }
  ~ShowRecord() {
    UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }
  ShowRecord(const ShowRecord&) = delete;
  ShowRecord& operator=(const ShowRecord&) = delete;

  std::vector<Event> Of(HWND window) const {
    std::vector<Event> events;
    for (const Event& event : events_) {
      if (event.window == window) events.push_back(event);
    }
    return events;
  }

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wparam, LPARAM lparam) {
    const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
    if (code == HC_ACTION && current_ != nullptr && message->message == WM_WINDOWPOSCHANGED &&
        !StyleHas(message->hwnd, WS_CHILD)) {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(message->lParam);
      if ((pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) != 0) {
        current_->events_.push_back(
            {message->hwnd, (pos->flags & SWP_SHOWWINDOW) != 0, Topmost(message->hwnd)});
      }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static inline ShowRecord* current_ = nullptr;
  HHOOK hook_ = nullptr;
  std::vector<Event> events_;
};

// What the preparation of an editing call would have filled in the tree
// dialog: pick lists and selections (the inspector left open), the texts
// OK checks, a greyed check box.
inline void FillTreeDialog(dialog::FrmArvelon& form) {
  const std::pair<host::ComboBox*, std::vector<std::string>> lists[] = {
      {&form.cboWijk, {"Centrum", "Noord"}},
      {&form.cboBuurt, {"Oude Stad"}},
      {&form.cboCycleUnit, {"Jaar", "Kwartaal", "Maand", "Week", "Dag"}},
      {&form.cboConditie, {"Goed"}},
      {&form.cboUrgentie, {"Geen"}},
      {&form.cboGevaar, {"Geen"}},
      {&form.cboRisico, {"Laag"}},
      {&form.cboInspectieControleur, {"Jansen", "de Vries"}},
      {&form.cboInspectieOrganisatie, {"Gemeente"}},
  };
  for (const auto& [list, entries] : lists) {
    for (const std::string& entry : entries) list->AddItem(entry);
    // Selected by its text, as loading does, which raises no click.
    if (list != &form.cboInspectieControleur) list->SetText(entries.front());
  }
  form.cboWijk.SetItemData(0, 11);
  form.cboWijk.SetItemData(1, 12);
  form.txtCode.SetText("1042");
  form.txtSoort.SetText("Tilia cordata");
  form.txtJaar.SetText("1987");
  form.txtCycleLength.SetText("3");
  form.txtLocatie.SetText("Plein 1, bij de kerk");
  form.chkVerplantbaar.SetValue(2);
}

// The server of the editing and presentation calls with the Win32 windowing,
// the CAD program's double, the settings in the registry, a fixed clock and
// the real ODBC record sources (under Wine they reach no driver: a handler
// that asks the database ends in the error the event runner reports).
struct Session {
  Session()
      : records(base::Locale::Dutch()),
        server(automation::ServerSeams{cad, settings, ui, process, records, base::Locale::Dutch()}) {
    ui.Connect(server.Events());
  }
  // The views let go of the forms while those still live.
  ~Session() { ui.CloseAll(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  doubles::FakeCad cad;
  RegistrySettings settings;
  doubles::FixedProcess process;
  odbc::RecordSources records;
  WinWindowing ui;
  automation::Server server;
};

class DialogSession : public ::testing::Test {
 protected:
  HWND Window(const host::Form& form) const { return drive::FindForm(Wide(form.Name())); }
  HWND Control(const host::Form& form, const char* name) const {
    return drive::FindControl(Window(form), Wide(name));
  }

  Session session_;
  automation::Server& server_ = session_.server;
  WinWindowing& ui_ = session_.ui;
};

}  // namespace arv::win::ui::testing
