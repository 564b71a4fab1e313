// The real window of one form model. One visitor makes a widget per control
// (frames are group boxes holding their controls); every change the form's
// observers are told of is mirrored into the widgets at once; what the user
// does is put back into the model through the event runner, which also runs
// the handler. The view decides nothing itself; it only gives a caption the
// room it needs to show whole and a sizable window's lists the room the user
// gave the window.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <string_view>

#include "src/host/events.h"
#include "src/host/forms.h"

namespace arv::qt {

class QtWindowing;

class FormView : public QWidget, public host::FormObserver {
 public:
  FormView(host::Form& form, QtWindowing& windowing);
  ~FormView() override;
  FormView(const FormView&) = delete;
  FormView& operator=(const FormView&) = delete;

  host::Form& Model() const { return form_; }
  // The widget of a control; its object name is the control's name.
  QWidget* WidgetOf(std::string_view control) const;

  // Shows the window, centred on the screen the first time.
  void ShowWindow();
  void KeepOnTop();
  // Stops mirroring the form (it is unloaded, or about to be destroyed).
  void Detach();

  void ControlChanged(host::Control& control) override;
  void FormChanged(host::Form& form) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Builder;
  struct Binding {
    QWidget* widget = nullptr;
    std::function<void()> mirror;
  };

  // Runs what the user did through the event runner; never while the view
  // mirrors the model, so a change shown is not taken for the user's.
  void User(const std::function<void(host::EventRunner&)>& action);
  // The same for an action on one control, which then shows what the model
  // made of it.
  void UserOn(host::Control& control, const std::function<void(host::EventRunner&)>& action);
  void Mirror(host::Control& control);
  void MirrorForm();
  // Where a control's widget lies: its place in the design, widened for a
  // label whose caption needs it, grown with a window the user sized.
  QRect Placement(const host::Control& control) const;
  void PlaceControls();
  void ApplyWindowFlags();

  host::Form& form_;
  QtWindowing& windowing_;
  std::map<const host::Control*, Binding> bindings_;
  int mirroring_ = 0;
  bool detached_ = false;
  bool shown_before_ = false;
  QSize mirrored_size_;
};

}  // namespace arv::qt
