#include "src/host/events.h"

#include <type_traits>

#include "src/base/error.h"

namespace arv::host {

namespace {

// Tells a control's kind by the visit it takes: `found` is the control as a
// T (a kind, or ListControl for both lists), null when it is another kind.
template <typename T>
class KindFinder : public ControlVisitor {
 public:
  T* found = nullptr;
  void Visit(Label& c) override { Take(c); }
  void Visit(Frame& c) override { Take(c); }
  void Visit(Button& c) override { Take(c); }
  void Visit(TextBox& c) override { Take(c); }
  void Visit(CheckBox& c) override { Take(c); }
  void Visit(ComboBox& c) override { Take(c); }
  void Visit(ListBox& c) override { Take(c); }
  void Visit(TabStrip& c) override { Take(c); }
  void Visit(ColorControl& c) override { Take(c); }

 private:
  template <typename U>
  void Take(U& c) {
    if constexpr (std::is_base_of_v<T, U>) found = &c;
  }
};

template <typename T>
T* Kind(Control& control) {
  KindFinder<T> finder;
  control.Accept(finder);
  return finder.found;
}

template <typename T>
T& As(Control& control, std::string_view action) {
  T* typed = Kind<T>(control);
  if (typed == nullptr) {
    throw UsageError(std::string(action) + " is not possible on " + control.Name() + " (a " +
                     KindName(control.Kind()) + ")");
  }
  return *typed;
}

void RequireEnabled(const Control& control) {
  // A disabled control takes no input; a view never offers it, a script is told.
  if (!control.Enabled()) throw UsageError(control.Name() + " is disabled");
  // Nor does a hidden one (cmdSoort when the species is free text).
  if (!control.Visible()) throw UsageError(control.Name() + " is hidden");
}

}  // namespace

bool EventRunner::Run(const std::function<void()>& event) {
  try {
    event();
    return true;
  } catch (const base::Error& error) {
    ui_.ReportError(error.what());
    return false;
  }
}

bool EventRunner::Type(Control& control, std::string text) {
  RequireEnabled(control);
  if (auto* combo = Kind<ComboBox>(control)) {
    return Run([&] { combo->SetText(std::move(text)); });
  }
  auto& box = As<TextBox>(control, "typing");
  return Run([&] { box.SetText(std::move(text)); });
}

bool EventRunner::Pick(Control& control, int index) {
  RequireEnabled(control);
  auto& list = As<ListControl>(control, "picking an entry");
  if (index < -1 || index >= list.ListCount()) {
    throw UsageError(control.Name() + " has no entry " + std::to_string(index) + " (it has " +
                     std::to_string(list.ListCount()) + ")");
  }
  return Run([&] { list.SetListIndex(index); });
}

bool EventRunner::Check(Control& control, int value) {
  RequireEnabled(control);
  auto& box = As<CheckBox>(control, "checking");
  if (value < 0 || value > 2) throw UsageError("a check box takes 0, 1 or 2");
  return Run([&] { box.SetValue(value); });
}

bool EventRunner::SelectTab(Control& control, std::string_view caption) {
  RequireEnabled(control);
  auto& tabs = As<TabStrip>(control, "selecting a tab");
  for (std::size_t i = 0; i < tabs.Tabs().size(); ++i) {
    if (tabs.Tabs()[i] == caption) return Run([&] { tabs.SelectTab(static_cast<int>(i)); });
  }
  throw UsageError(control.Name() + " has no tab '" + std::string(caption) + "'");
}

bool EventRunner::PickColor(Control& control, int color) {
  RequireEnabled(control);
  auto& picker = As<ColorControl>(control, "picking a colour");
  if (color < 0 || color > 256) throw UsageError("a colour index is 0 to 256");
  return Run([&] { picker.SetColor(color); });
}

bool EventRunner::Click(Control& control) {
  RequireEnabled(control);
  if (auto* list = Kind<ListControl>(control)) {
    return Run([&] {
      if (list->on_click) list->on_click();
    });
  }
  auto& button = As<Button>(control, "clicking");
  return Run([&] { button.Click(); });
}

bool EventRunner::DblClick(Control& control) {
  RequireEnabled(control);
  auto& list = As<ListBox>(control, "double-clicking");
  return Run([&] { list.DblClick(); });
}

bool EventRunner::Key(Control& control, int code) {
  RequireEnabled(control);
  // Only a text box takes keys: the forms have no key preview, so a key on
  // another control would silently do nothing.
  auto& box = As<TextBox>(control, "pressing a key");
  return Run([&] { box.KeyPress(code); });
}

bool EventRunner::Close(Form& form) {
  return Run([&] {
    if (form.on_close) form.on_close();
  });
}

}  // namespace arv::host
