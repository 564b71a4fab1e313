// The Win32 window of one form model. One visitor makes a child window per
// control (a frame is a group box holding its controls); every change the
// form's observers are told of is mirrored into the windows at once; what the
// user does, and what another process does through the messages of drive.h,
// goes into the model through the event runner, which runs the handler. The
// view decides nothing itself; it only gives a sizable window's lists the
// room the user gave the window.
#pragma once

#include <functional>
#include <map>
#include <string_view>

#include "platform/win/windows_api.h"
#include "src/host/events.h"
#include "src/host/forms.h"

namespace arv::win::ui {

class WinWindowing;

// Twips, the unit of the models, to pixels at the screen's logical dpi
// (1440 twips to the logical inch: 15 a pixel at 96 dpi).
class Twips {
 public:
  Twips();
  int X(int twips) const { return MulDiv(twips, dpi_x_, 1440); }
  int Y(int twips) const { return MulDiv(twips, dpi_y_, 1440); }

 private:
  int dpi_x_;
  int dpi_y_;
};

class FormWindow : public host::FormObserver {
 public:
  // Makes the window hidden; topmost already when the form is.
  FormWindow(host::Form& form, WinWindowing& windowing, HWND owner);
  ~FormWindow() override;
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  host::Form& Model() const { return form_; }
  HWND Window() const { return window_; }
  // The window of a control, null for a name the form does not have.
  HWND WindowOf(std::string_view control) const;

  // Shows the window, centred on the screen the first time; activates it
  // only when asked (a show from the CAD program's call does not).
  void ShowWindow(bool activate);
  void HideWindow();
  void KeepOnTop();
  // Stops mirroring the form (it is unloaded, or about to be destroyed).
  void Detach();
  // Detaches and lets the window go once the running event has returned.
  void DestroyLater();

  void ControlChanged(host::Control& control) override;
  void FormChanged(host::Form& form) override;

 private:
  class Builder;
  struct Binding {
    host::Control* control = nullptr;
    HWND window = nullptr;
    std::function<void()> mirror;
    // A check box's state was set by another process, not by the view.
    bool checked_by_other = false;
  };

  static void RegisterClasses();
  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR id, DWORD_PTR self);
  static LRESULT CALLBACK ComboEditProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam,
                                        UINT_PTR id, DWORD_PTR self);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleControl(Binding& binding, UINT message, WPARAM wparam, LPARAM lparam);
  // A notification of a child (WM_COMMAND, WM_NOTIFY): kDone when it went
  // into the model, kRefused when the runner refused it.
  LRESULT Notified(HWND child, UINT code);
  Binding* BindingOf(HWND window);

  // Runs what the user did through the event runner; never while the view
  // mirrors the model, so a change shown is not taken for the user's. Then
  // shows what the model made of it.
  LRESULT UserOn(host::Control& control, const std::function<void(host::EventRunner&)>& action);
  LRESULT User(const std::function<void(host::EventRunner&)>& action);
  void Mirror(host::Control& control);
  void MirrorForm();
  RECT Placement(const host::Control& control) const;
  void SetComboHeight(HWND combo, RECT& rect) const;
  void PlaceControls();
  // The model's size of a form or control, for the driver.
  LRESULT TwipsOf(const host::Control* control, WPARAM which) const;

  host::Form& form_;
  WinWindowing& windowing_;
  Twips twips_;
  HWND window_ = nullptr;
  HWND owner_ = nullptr;
  // The control that had the focus when the window was last deactivated.
  HWND focus_ = nullptr;
  std::map<const host::Control*, Binding> bindings_;
  std::map<HWND, Binding*> by_window_;
  int mirroring_ = 0;
  bool detached_ = false;
  bool shown_before_ = false;
  // The client size the design gave, in pixels; a sizable window's extra
  // room goes to its lists.
  SIZE design_{0, 0};
};

}  // namespace arv::win::ui
