// Controls and forms as plain models, and the windowing seam. A control holds
// the properties the system reads and writes and raises its events through
// the handlers a form connects. Every property changes through a setter that
// tells the form's observers, so a view (real windows or a transcript)
// mirrors exactly what a handler changed, in any form. Sizes and positions
// are twips.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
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

class Form;
class Label;
class Frame;
class Button;
class TextBox;
class CheckBox;
class ComboBox;
class ListBox;
class TabStrip;
class ColorControl;

// One visit per control kind: whatever walks the controls (a dump, a view, a
// script runner) must handle every kind or it does not compile.
class ControlVisitor {
 public:
  virtual ~ControlVisitor() = default;
  virtual void Visit(Label& control) = 0;
  virtual void Visit(Frame& control) = 0;
  virtual void Visit(Button& control) = 0;
  virtual void Visit(TextBox& control) = 0;
  virtual void Visit(CheckBox& control) = 0;
  virtual void Visit(ComboBox& control) = 0;
  virtual void Visit(ListBox& control) = 0;
  virtual void Visit(TabStrip& control) = 0;
  virtual void Visit(ColorControl& control) = 0;
};

class Control {
 public:
  Control(ControlKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  ControlKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  // The frame the control lies in; empty for a control on the form itself.
  const std::string& Container() const { return container_; }
  Form* Owner() const { return owner_; }

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Enabled() const { return enabled_; }
  bool Visible() const { return visible_; }
  const std::string& Caption() const { return caption_; }

  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
  void SetEnabled(bool enabled);
  void SetVisible(bool visible);
  void SetCaption(std::string caption);

  virtual void Accept(ControlVisitor& visitor) = 0;

 protected:
  // Counts the change and tells the form's observers.
  void Changed();

 private:
  friend class Form;
  ControlKind kind_;
  std::string name_;
  std::string container_;
  Form* owner_ = nullptr;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool enabled_ = true;
  bool visible_ = true;
  std::string caption_;
};

class Label : public Control {
 public:
  explicit Label(std::string name) : Control(ControlKind::kLabel, std::move(name)) {}
  void Accept(ControlVisitor& visitor) override { visitor.Visit(*this); }
};

class Frame : public Control {
 public:
  explicit Frame(std::string name) : Control(ControlKind::kFrame, std::move(name)) {}
  void Accept(ControlVisitor& visitor) override { visitor.Visit(*this); }
};

class Button : public Control {
 public:
  explicit Button(std::string name) : Control(ControlKind::kButton, std::move(name)) {}
  void Accept(ControlVisitor& visitor) override { visitor.Visit(*this); }
  void Click() {
    if (on_click) on_click();
  }
  std::function<void()> on_click;
};

class TextBox : public Control {
 public:
  explicit TextBox(std::string name) : Control(ControlKind::kTextBox, std::move(name)) {}
  void Accept(ControlVisitor& visitor) override { visitor.Visit(*this); }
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
  void Accept(ControlVisitor& visitor) override { visitor.Visit(*this); }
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
  void Accept(ControlVisitor& visitor) override { visitor.Visit(*this); }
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
  void Accept(ControlVisitor& visitor) override { visitor.Visit(*this); }
  void DblClick() {
    if (on_dbl_click) on_dbl_click();
  }
  std::function<void()> on_dbl_click;
};

class TabStrip : public Control {
 public:
  explicit TabStrip(std::string name) : Control(ControlKind::kTabStrip, std::move(name)) {}
  void Accept(ControlVisitor& visitor) override { visitor.Visit(*this); }
  const std::vector<std::string>& Tabs() const { return tabs_; }
  void SetTabs(std::vector<std::string> tabs);
  int SelectedIndex() const { return selected_; }
  const std::string& SelectedCaption() const {
    return tabs_.at(static_cast<std::size_t>(selected_));
  }
  // Selects a tab (from 0) and raises the click event.
  void SelectTab(int index);
  std::function<void()> on_click;

 private:
  std::vector<std::string> tabs_;
  int selected_ = 0;
};

// The CAD program's colour picker: a colour index 0..256.
class ColorControl : public Control {
 public:
  explicit ColorControl(std::string name) : Control(ControlKind::kColorControl, std::move(name)) {}
  void Accept(ControlVisitor& visitor) override { visitor.Visit(*this); }
  int Color() const { return color_; }
  // Raises the change event when the colour differs from the one it had.
  void SetColor(int color);
  std::function<void()> on_change;

 private:
  int color_ = 7;
};

// One row of a form's declaration: what the design of a dialog lists.
struct ControlSpec {
  std::string_view name;
  ControlKind kind;
  std::string_view caption;
  std::string_view frame;  // empty: on the form itself
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Told of every change of a form or of one of its controls.
class FormObserver {
 public:
  virtual ~FormObserver() = default;
  virtual void ControlChanged(Control& control) = 0;
  virtual void FormChanged(Form& form) = 0;
};

class Form {
 public:
  explicit Form(std::string name) : name_(std::move(name)) {}
  // A form with the controls of its design table: there before any member
  // of a derived form is made, so members may bind to them in any order.
  Form(std::string name, std::span<const ControlSpec> design) : name_(std::move(name)) {
    Declare(design);
  }
  virtual ~Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Caption() const { return caption_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Visible() const { return visible_; }
  bool Topmost() const { return topmost_; }
  void SetCaption(std::string caption);
  void SetSize(int width, int height);

  // The window's frame, part of the design: a fixed dialog (the default) or
  // one the user can size; and whether it has a button on the task bar.
  enum class Border { kFixedDialog, kSizable };
  Border BorderStyle() const { return border_; }
  bool ShowInTaskbar() const { return show_in_taskbar_; }
  void SetBorderStyle(Border border);
  void SetShowInTaskbar(bool show);
  // Only the windowing seam shows, hides and raises a form.
  void SetVisible(bool visible);
  void SetTopmost(bool topmost);

  template <typename T>
  T& Add(std::string name, std::string container = {}) {
    auto control = std::make_unique<T>(std::move(name));
    T& ref = *control;
    Adopt(std::move(control), std::move(container));
    return ref;
  }
  // Adds the controls of a design table in its order.
  void Declare(std::span<const ControlSpec> specs);

  // nullptr when the form has no control of that name (exact).
  Control* Find(std::string_view name) const;
  template <typename T>
  T& Get(std::string_view name) const {
    auto* control = dynamic_cast<T*>(Find(name));
    if (control == nullptr) throw std::logic_error("no such control: " + std::string(name));
    return *control;
  }
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }

  void AddObserver(FormObserver& observer);
  void RemoveObserver(FormObserver& observer);

  // A key pressed while the form (or a control passing keys on) has focus.
  std::function<void(int)> on_key_press;
  // The user closes the window by its frame.
  std::function<void()> on_close;

 private:
  friend class Control;
  void Adopt(std::unique_ptr<Control> control, std::string container);
  void NotifyControl(Control& control);
  void NotifyForm();

  std::string name_;
  std::string caption_;
  int width_ = 0;
  int height_ = 0;
  bool visible_ = false;
  bool topmost_ = false;
  Border border_ = Border::kFixedDialog;
  bool show_in_taskbar_ = true;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<FormObserver*> observers_;
};

// The forms of one server by name, for scripts and views. A form is here
// from its creation on; asking for one that does not exist yet is an error.
class FormRegistry {
 public:
  void Register(Form& form);
  void Unregister(Form& form);
  Form* Find(std::string_view name) const;
  // Raises a UsageError naming the form when it does not exist (yet).
  Form& Get(std::string_view name) const;
  std::vector<Form*> All() const;

 private:
  std::map<std::string, Form*, std::less<>> forms_;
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
  // An error that ended a user's event; shown like a message by default.
  virtual void ReportError(std::string_view text) { MsgBox(text); }

  void Show(Form& form) {
    form.SetVisible(true);
    OnShow(form);
  }
  void Hide(Form& form) {
    form.SetVisible(false);
    OnHide(form);
  }
  void SetTopmost(Form& form) {
    form.SetTopmost(true);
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
