// Controls and forms as plain models, and the windowing seam. A control holds
// the properties the system reads and writes and raises its events through
// the handlers a form connects; the view (real windows or a script) mirrors
// the models and holds no logic of its own. Sizes and positions are twips.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace arv::host {

enum class ControlKind {
  kTextBox,
  kLabel,
  kComboBox,
  kCheckBox,
  kFrame,
  kButton,
  kTabStrip,
  kListBox,
  kColorControl,
};

const char* KindName(ControlKind kind);

class Control {
 public:
  Control(ControlKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  ControlKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }

  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool enabled = true;
  bool visible = true;
  std::string caption;
  // The frame the control lies in; empty for the form itself.
  std::string container;

  void SetBounds(int l, int t, int w, int h) {
    left = l;
    top = t;
    width = w;
    height = h;
  }

 private:
  ControlKind kind_;
  std::string name_;
};

class Label : public Control {
 public:
  explicit Label(std::string name) : Control(ControlKind::kLabel, std::move(name)) {}
};

class Frame : public Control {
 public:
  explicit Frame(std::string name) : Control(ControlKind::kFrame, std::move(name)) {}
};

class Button : public Control {
 public:
  explicit Button(std::string name) : Control(ControlKind::kButton, std::move(name)) {}
  void Click() {
    if (on_click) on_click();
  }
  std::function<void()> on_click;
};

class TextBox : public Control {
 public:
  explicit TextBox(std::string name) : Control(ControlKind::kTextBox, std::move(name)) {}
  const std::string& Text() const { return text_; }
  // Raises the change event when the text differs from the one it had.
  void SetText(std::string text);
  // A key typed into the box (13 Enter, 27 Escape).
  void KeyPress(int key) {
    if (on_key_press) on_key_press(key);
  }
  std::function<void()> on_change;
  std::function<void(int)> on_key_press;

 private:
  std::string text_;
};

class CheckBox : public Control {
 public:
  explicit CheckBox(std::string name) : Control(ControlKind::kCheckBox, std::move(name)) {}
  // 0 unticked, 1 ticked, 2 greyed.
  int Value() const { return value_; }
  // Raises an error for anything but 0, 1 or 2.
  void SetValue(int value);

 private:
  int value_ = 0;
};

struct ListEntry {
  std::string text;
  std::int32_t data = 0;
  bool operator==(const ListEntry&) const = default;
};

// The list part shared by combo and list boxes: entries in the order they
// were added, each with 32-bit item data, and the selected index (-1: none).
class ListControl : public Control {
 public:
  using Control::Control;
  void Clear();
  void AddItem(std::string text);
  int ListCount() const { return static_cast<int>(entries_.size()); }
  // Raise an error for an index outside the list.
  const std::string& List(int index) const;
  std::int32_t ItemData(int index) const;
  void SetItemData(int index, std::int32_t data);
  const std::vector<ListEntry>& Entries() const { return entries_; }
  int ListIndex() const { return list_index_; }
  // Selects an entry (-1: none) and raises the click event, as the user's
  // pick and an assignment in code both do.
  void SetListIndex(int index);
  std::function<void()> on_click;

 protected:
  virtual void SelectionChanged() {}
  std::vector<ListEntry> entries_;
  int list_index_ = -1;
};

// A drop-down combo: the edit part accepts typed text besides the list.
class ComboBox : public ListControl {
 public:
  explicit ComboBox(std::string name) : ListControl(ControlKind::kComboBox, std::move(name)) {}
  const std::string& Text() const { return text_; }
  // Text typed or set: an entry with exactly that text becomes the selected
  // one, any other text leaves no entry selected.
  void SetText(std::string text);

 protected:
  void SelectionChanged() override;

 private:
  std::string text_;
};

class ListBox : public ListControl {
 public:
  explicit ListBox(std::string name) : ListControl(ControlKind::kListBox, std::move(name)) {}
  void DblClick() {
    if (on_dbl_click) on_dbl_click();
  }
  std::function<void()> on_dbl_click;
};

class TabStrip : public Control {
 public:
  explicit TabStrip(std::string name) : Control(ControlKind::kTabStrip, std::move(name)) {}
  std::vector<std::string> tabs;
  int SelectedIndex() const { return selected_; }
  // Selects a tab (from 0) and raises the click event.
  void SelectTab(int index);
  std::function<void()> on_click;

 private:
  int selected_ = 0;
};

// The CAD program's colour picker: a colour index 0..256.
class ColorControl : public Control {
 public:
  explicit ColorControl(std::string name) : Control(ControlKind::kColorControl, std::move(name)) {}
  int Color() const { return color_; }
  void SetColor(int color);

 private:
  int color_ = 7;
};

class Form {
 public:
  explicit Form(std::string name) : name_(std::move(name)) {}
  virtual ~Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& Name() const { return name_; }
  std::string caption;
  int width = 0;
  int height = 0;
  bool visible = false;
  bool topmost = false;

  template <typename T>
  T& Add(std::string name, std::string container = {}) {
    auto control = std::make_unique<T>(std::move(name));
    control->container = std::move(container);
    T& ref = *control;
    controls_.push_back(std::move(control));
    return ref;
  }
  // nullptr when the form has no control of that name (exact).
  Control* Find(std::string_view name) const;
  template <typename T>
  T& Get(std::string_view name) const {
    auto* control = dynamic_cast<T*>(Find(name));
    if (control == nullptr) throw std::logic_error("no such control: " + std::string(name));
    return *control;
  }
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }

  // A key pressed while the form (or a control passing keys on) has focus.
  std::function<void(int)> on_key_press;
  // The user closes the window by its frame.
  std::function<void()> on_close;

 private:
  std::string name_;
  std::vector<std::unique_ptr<Control>> controls_;
};

// The windowing seam: message boxes and questions, and showing the forms.
// Show, Hide and SetTopmost keep the form's model in step and then let the
// view do its part.
class Windowing {
 public:
  virtual ~Windowing() = default;
  // A message box with the text, an OK button only, no icon, no own title.
  virtual void MsgBox(std::string_view text) = 0;
  // A question with Yes and No; true for Yes.
  virtual bool AskYesNo(std::string_view text) = 0;

  void Show(Form& form) {
    form.visible = true;
    OnShow(form);
  }
  void Hide(Form& form) {
    form.visible = false;
    OnHide(form);
  }
  void SetTopmost(Form& form) {
    form.topmost = true;
    OnTopmost(form);
  }
  // The form is gone for good (its view may be destroyed).
  virtual void Unload(Form& form) { Hide(form); }

 protected:
  virtual void OnShow(Form&) {}
  virtual void OnHide(Form&) {}
  virtual void OnTopmost(Form&) {}
};

}  // namespace arv::host
