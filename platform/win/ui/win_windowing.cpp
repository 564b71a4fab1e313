#include "platform/win/ui/win_windowing.h"

#include <algorithm>
#include <stdexcept>

#include "platform/win/wide.h"
#include "src/base/error.h"

namespace arv::win::ui {

namespace {

// No title of the message's own: the runtime shows the program's name.
constexpr wchar_t kTitle[] = L"AcadArvelon";

// Makes the boxes of this thread topmost as they open: not every system
// honours MB_TOPMOST (Wine does not).
LRESULT CALLBACK TopmostBox(int code, WPARAM wparam, LPARAM lparam) {
  const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
  if (code == HC_ACTION && sent->message == WM_INITDIALOG) {
    wchar_t name[16] = {};
    GetClassNameW(sent->hwnd, name, 16);
    if (std::wstring_view(name) == L"#32770") {
      SetWindowPos(sent->hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

WinWindowing::WinWindowing() {
  owner_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

WinWindowing::~WinWindowing() {
  CloseAll();
  if (owner_ != nullptr) DestroyWindow(owner_);
}

void WinWindowing::CloseAll() {
  active_ = nullptr;
  views_.clear();
  unloaded_.clear();
}

int WinWindowing::Box(std::string_view text, UINT style) {
  HWND owner = BoxOwner();
  // Above the CAD program, as the dialogs are; with no dialog to belong to,
  // it holds every window of the server until it is answered.
  style |= MB_TOPMOST | MB_SETFOREGROUND | (owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL);
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, TopmostBox, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxW(owner, Wide(text).c_str(), kTitle, style);
  if (hook != nullptr) UnhookWindowsHookEx(hook);
  return answer;
}

void WinWindowing::MsgBox(std::string_view text) {
  Box(text, MB_OK);
}

bool WinWindowing::AskYesNo(std::string_view text) {
  return Box(text, MB_YESNO) == IDYES;
}

void WinWindowing::ReportError(std::string_view text) {
  Box(text, MB_OK | MB_ICONERROR);
}

HWND WinWindowing::BoxOwner() const {
  for (auto it = running_.rbegin(); it != running_.rend(); ++it) {
    HWND window = (*it)->Window();
    if (window != nullptr && IsWindowVisible(window)) return window;
  }
  HWND active = GetActiveWindow();
  for (const auto& [form, view] : views_) {
    if (view->Window() == active && active != nullptr && IsWindowVisible(active)) return active;
  }
  return nullptr;
}

void WinWindowing::Unload(host::Form& form) {
  Hide(form);
  const auto it = views_.find(&form);
  if (it == views_.end()) return;
  if (active_ == it->second.get()) active_ = nullptr;
  it->second->DestroyLater();
  unloaded_.push_back(std::move(it->second));
  views_.erase(it);
}

FormWindow* WinWindowing::ViewOf(const host::Form& form) const {
  const auto it = views_.find(&form);
  return it == views_.end() ? nullptr : it->second.get();
}

bool WinWindowing::IsDialogMessage(MSG& message) const {
  if (message.hwnd == nullptr) return false;
  HWND root = GetAncestor(message.hwnd, GA_ROOT);
  for (const auto& [form, view] : views_) {
    if (view->Window() == root && IsWindowVisible(root)) {
      return ::IsDialogMessageW(root, &message) != FALSE;
    }
  }
  return false;
}

bool WinWindowing::UserEvent(FormWindow& from,
                             const std::function<void(host::EventRunner&)>& action) {
  if (events_ == nullptr) throw std::logic_error("the windows have no event runner");
  bool accepted = true;
  running_.push_back(&from);
  try {
    action(*events_);
  } catch (const host::UsageError&) {
    // Only another process can ask for what the dialog does not offer.
    accepted = false;
  } catch (...) {
    Faulted(std::current_exception());
  }
  running_.pop_back();
  if (running_.empty() && done_) done_();
  return accepted;
}

LRESULT WinWindowing::Guarded(const std::function<LRESULT()>& work) {
  try {
    return work();
  } catch (...) {
    Faulted(std::current_exception());
    return 0;
  }
}

void WinWindowing::Faulted(std::exception_ptr fault) {
  if (!fault_) fault_ = fault;
  std::string text = "Onverwachte fout";
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& error) {
    text += ": ";
    text += error.what();
  } catch (...) {
  }
  ReportError(text);
}

void WinWindowing::OnShow(host::Form& form) {
  // A show that comes from the user's own event (the search dialog opened
  // from its button) takes the keyboard; one from the CAD program's call
  // leaves it where it is.
  ViewFor(form).ShowWindow(!running_.empty());
}

void WinWindowing::OnHide(host::Form& form) {
  if (FormWindow* view = ViewOf(form)) view->HideWindow();
}

void WinWindowing::OnTopmost(host::Form& form) {
  // The window is made here when the form is made topmost before it is
  // first shown, so that it is topmost from the start.
  ViewFor(form).KeepOnTop();
}

FormWindow& WinWindowing::ViewFor(host::Form& form) {
  auto& view = views_[&form];
  if (!view) view = std::make_unique<FormWindow>(form, *this, owner_);
  return *view;
}

}  // namespace arv::win::ui
