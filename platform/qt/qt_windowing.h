// The windowing seam on Qt Widgets. Message boxes and questions are modal
// boxes without an icon and without a title of their own (the program's
// name), kept above the dialogs; a question's buttons are "Ja" and "Nee".
// Showing a form makes its view (one per form, kept while the form is
// loaded), hiding hides it, topmost keeps it above other windows, unloading
// destroys it. After every event of the user the session is told when no
// form is shown any more.
#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/qt/form_view.h"
#include "src/host/events.h"
#include "src/host/forms.h"

namespace arv::qt {

// The look of the system's dialogs for the whole application: the classic
// Windows style and a small sans serif, as the dialogs were designed in.
// Made once, before the first window.
void UseDialogLook();

class QtWindowing : public host::Windowing {
 public:
  QtWindowing();
  ~QtWindowing() override;
  QtWindowing(const QtWindowing&) = delete;
  QtWindowing& operator=(const QtWindowing&) = delete;

  // The runner every view sends the user's actions through (the server's);
  // connected before the first form is shown.
  void Connect(host::EventRunner& events) { events_ = &events; }
  host::EventRunner& Events() const;

  void MsgBox(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  void Unload(host::Form& form) override;

  // The view of a loaded form that has been shown, or nullptr.
  FormView* ViewOf(const host::Form& form) const;
  // True while the model of some form with a view is visible.
  bool AnyShown() const;

  // Called after an event of the user that left no form shown, and after a
  // fault that ended an event without the runner reporting it.
  void WhenDone(std::function<void()> done) { done_ = std::move(done); }
  // The first such fault (an error of the program itself), or null.
  std::exception_ptr Fault() const { return fault_; }

  // For the views: runs one event of the user. A fault (anything the runner
  // lets through) is kept and ends the session; once the outermost event has
  // ended with no form shown, the session is told.
  void UserEvent(const std::function<void(host::EventRunner&)>& action);

 protected:
  void OnShow(host::Form& form) override;
  void OnHide(host::Form& form) override;
  void OnTopmost(host::Form& form) override;

 private:
  FormView& ViewFor(host::Form& form);

  host::EventRunner* events_ = nullptr;
  std::map<const host::Form*, std::unique_ptr<FormView>> views_;
  // Views of unloaded forms; destroyed with the windowing, as one may be
  // unloaded by a handler that its own widgets are still running.
  std::vector<std::unique_ptr<FormView>> unloaded_;
  std::function<void()> done_;
  std::exception_ptr fault_;
  int events_running_ = 0;
};

}  // namespace arv::qt
