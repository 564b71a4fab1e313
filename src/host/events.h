// What the user does to a dialog, for every view alike (real windows, a
// script): each action changes the model the way the user's input would and
// runs the handler it raises through one runner. An error of the project
// that ends a handler is reported to the user and the dialogs stay usable.
// An action the control cannot take (a text typed into a button, an index
// outside a list) is refused with a UsageError before anything runs.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "src/host/forms.h"

namespace arv::host {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EventRunner {
 public:
  explicit EventRunner(Windowing& ui) : ui_(ui) {}

  // Runs one user event; false when the project's error ended it (and was
  // reported through the windowing seam).
  bool Run(const std::function<void()>& event);

  // Text typed into a text box or the edit part of a combo box.
  bool Type(Control& control, std::string text);
  // Entry `index` (from 0; -1 none) of a combo or list box picked.
  bool Pick(Control& control, int index);
  bool Check(Control& control, int value);
  // The tab with that caption (exact) selected.
  bool SelectTab(Control& control, std::string_view caption);
  bool PickColor(Control& control, int color);
  bool Click(Control& control);
  bool DblClick(Control& control);
  // A key (13 Enter, 27 Escape) pressed while the control has the focus.
  bool Key(Control& control, int code);
  // The window closed by its frame.
  bool Close(Form& form);

 private:
  Windowing& ui_;
};

}  // namespace arv::host
