// The windowing seam on Win32. Message boxes and questions are MessageBoxW,
// OK only or Yes and No in the system's language, no icon, the program's
// name as the title, topmost, owned by the dialog in use (or by none); an
// error that ended an event has the error icon, so a person and a program
// can tell it from a message. Showing a form makes its view (one per form,
// kept while the form is loaded) topmost before it is first shown when the
// form is, hiding hides it, unloading lets it go. After every event of the
// user the server is told, so it can end when nothing holds it any more.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/win/ui/form_window.h"
#include "platform/win/windows_api.h"
#include "src/host/events.h"
#include "src/host/forms.h"

namespace arv::win::ui {

class WinWindowing : public host::Windowing {
 public:
  WinWindowing();
  ~WinWindowing() override;
  WinWindowing(const WinWindowing&) = delete;
  WinWindowing& operator=(const WinWindowing&) = delete;

  // The runner every view sends the user's actions through (the server's);
  // connected before the first form is shown.
  void Connect(host::EventRunner& events) { events_ = &events; }

  void MsgBox(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  void ReportError(std::string_view text) override;
  void Unload(host::Form& form) override;

  // Lets every view go while the forms still live: before the server that
  // owns them goes.
  void CloseAll();

  // The view of a loaded form that has been shown or made topmost, or null.
  FormWindow* ViewOf(const host::Form& form) const;
  // For the message loop: the keyboard's navigation in a shown dialog.
  // True when the message was a dialog's and has been handled.
  bool IsDialogMessage(MSG& message) const;

  // Called after each event of the user that ran to its end.
  void WhenDone(std::function<void()> done) { done_ = std::move(done); }
  // The first fault (an error of the program itself, not of the system)
  // that ended an event; it was shown as an error too.
  std::exception_ptr Fault() const { return fault_; }

  // For the views: runs one event of the user through the runner. False
  // when the runner refused the action before anything ran.
  bool UserEvent(FormWindow& from, const std::function<void(host::EventRunner&)>& action);
  // Runs a window procedure's work; no exception may pass through Windows.
  LRESULT Guarded(const std::function<LRESULT()>& work);
  void Activated(FormWindow& view) { active_ = &view; }

 protected:
  void OnShow(host::Form& form) override;
  void OnHide(host::Form& form) override;
  void OnTopmost(host::Form& form) override;

 private:
  FormWindow& ViewFor(host::Form& form);
  int Box(std::string_view text, UINT style);
  // The dialog a box belongs to: the one whose event is running, or the
  // active one; null when none of them is shown.
  HWND BoxOwner() const;
  void Faulted(std::exception_ptr fault);

  host::EventRunner* events_ = nullptr;
  // Owns the windows of the forms without a task-bar button; never shown.
  HWND owner_ = nullptr;
  std::map<const host::Form*, std::unique_ptr<FormWindow>> views_;
  // Views of unloaded forms; kept until the windowing goes, as one may be
  // unloaded by a handler that its own window is still running.
  std::vector<std::unique_ptr<FormWindow>> unloaded_;
  std::vector<FormWindow*> running_;
  FormWindow* active_ = nullptr;
  std::function<void()> done_;
  std::exception_ptr fault_;
};

}  // namespace arv::win::ui
