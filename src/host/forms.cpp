/*
 * Implements the control and form models. Each setter stores a property and, only where it checks
 * for a difference, skips unchanged values. Changed then reports the control to its owning form,
 * and the form tells every registered observer. Some setters raise the control's own handler after
 * the observers. Forms build their controls from design tables through MakeControl and Adopt,
 * which require unique names and existing frames. FormRegistry keeps the forms by name.
 */
#include "src/host/forms.h"

#include <algorithm>

#include "src/base/error.h"
#include "src/host/events.h"

namespace arv::host {

namespace {
// Wraps base::InvalidPropertyValueError with a message naming the value and then the control.
base::Error InvalidPropertyValue(const std::string& control, const std::string& what) {
  return base::InvalidPropertyValueError(what + " for " + control);
}

// Raised by List, ItemData and SetItemData for an index outside 0..ListCount()-1, carrying
// kInvalidPropertyArrayIndex.
base::Error BadListIndex() {
  return base::Error("Invalid property array index", base::kInvalidPropertyArrayIndex);
}

// The final throw is reached only by a value outside the enumerators.
std::unique_ptr<Control> MakeControl(ControlKind kind, std::string name) {
  switch (kind) {
    case ControlKind::kTextBox:
      return std::make_unique<TextBox>(std::move(name));
    case ControlKind::kLabel:
      return std::make_unique<Label>(std::move(name));
    case ControlKind::kComboBox:
      return std::make_unique<ComboBox>(std::move(name));
    case ControlKind::kCheckBox:
      return std::make_unique<CheckBox>(std::move(name));
    case ControlKind::kFrame:
      return std::make_unique<Frame>(std::move(name));
    case ControlKind::kButton:
      return std::make_unique<Button>(std::move(name));
    case ControlKind::kTabStrip:
      return std::make_unique<TabStrip>(std::move(name));
    case ControlKind::kListBox:
      return std::make_unique<ListBox>(std::move(name));
    case ControlKind::kColorControl:
      return std::make_unique<ColorControl>(std::move(name));
  }
  throw std::logic_error("unknown control kind");
}
}  // namespace

// These names appear in the UsageError messages of events.cpp. kButton shows as "CommandButton"
// and kColorControl as "AcadColor". "Control" is returned only for a value outside the enum.
const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kTextBox:
      return "TextBox";
    case ControlKind::kLabel:
      return "Label";
    case ControlKind::kComboBox:
      return "ComboBox";
    case ControlKind::kCheckBox:
      return "CheckBox";
    case ControlKind::kFrame:
      return "Frame";
    case ControlKind::kButton:
      return "CommandButton";
    case ControlKind::kTabStrip:
      return "TabStrip";
    case ControlKind::kListBox:
      return "ListBox";
    case ControlKind::kColorControl:
      return "AcadColor";
  }
  return "Control";
}

// A control not yet adopted has no owner and tells nobody.
void Control::Changed() {
  if (owner_ != nullptr) owner_->NotifyControl(*this);
}

// Returns early when all four values are unchanged, so observers hear only real changes. SetLeft,
// SetTop, SetWidth and SetHeight all pass through here.
void Control::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Changed();
}

void Control::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Changed();
}

void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Changed();
}

void Control::SetCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  Changed();
}

// Observers are told first and on_change runs after them. Setting the same text raises neither.
void TextBox::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  Changed();
  if (on_change) on_change();
}

// The range is checked before the equality test, so a value of 3 throws even if nothing would
// change.
void CheckBox::SetValue(int value) {
  if (value < 0 || value > 2) throw InvalidPropertyValue(Name(), std::to_string(value));
  if (value == value_) return;
  value_ = value;
  Changed();
}

// Resets the index to -1 and calls SelectionChanged, which empties a combo's text, without raising
// on_click.
void ListControl::Clear() {
  entries_.clear();
  list_index_ = -1;
  SelectionChanged();
  Changed();
}

// New entries get item data 0 and leave the selection as it is.
void ListControl::AddItem(std::string text) {
  entries_.push_back({std::move(text), 0});
  Changed();
}

const std::string& ListControl::List(int index) const {
  if (index < 0 || index >= ListCount()) throw BadListIndex();
  return entries_[static_cast<std::size_t>(index)].text;
}

std::int32_t ListControl::ItemData(int index) const {
  if (index < 0 || index >= ListCount()) throw BadListIndex();
  return entries_[static_cast<std::size_t>(index)].data;
}

void ListControl::SetItemData(int index, std::int32_t data) {
  if (index < 0 || index >= ListCount()) throw BadListIndex();
  entries_[static_cast<std::size_t>(index)].data = data;
  Changed();
}

// Has no equality test, so selecting the current index again still raises on_click.
// SelectionChanged runs before observers and handler, so a combo's text is current when they run.
// For example, with entries "eik","beuk", index 1 makes the combo text "beuk".
void ListControl::SetListIndex(int index) {
  if (index < -1 || index >= ListCount()) {
    throw InvalidPropertyValue(Name(), "list index " + std::to_string(index));
  }
  list_index_ = index;
  SelectionChanged();
  Changed();
  if (on_click) on_click();
}

// Index -1 gives empty text.
void ComboBox::SelectionChanged() {
  text_ = list_index_ >= 0 ? entries_[static_cast<std::size_t>(list_index_)].text : std::string();
}

// Keeps the typed text and selects the first entry that matches exactly. For example, with entries
// "a","b","a", typing "a" selects 0, and "x" leaves -1 with text "x". There is no equality test,
// and on_click is not raised.
void ComboBox::SetText(std::string text) {
  text_ = std::move(text);
  list_index_ = -1;
  for (int i = 0; i < ListCount(); ++i) {
    if (entries_[static_cast<std::size_t>(i)].text == text_) {
      list_index_ = i;
      break;
    }
  }
  Changed();
}

// Resets the selection to the first tab without raising on_click. With an empty list,
// SelectedCaption throws std::out_of_range from at().
void TabStrip::SetTabs(std::vector<std::string> tabs) {
  tabs_ = std::move(tabs);
  selected_ = 0;
  Changed();
}

// Like SetListIndex, this raises on_click even when the tab is already selected.
void TabStrip::SelectTab(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) {
    throw InvalidPropertyValue(Name(), "tab " + std::to_string(index));
  }
  selected_ = index;
  Changed();
  if (on_click) on_click();
}

// Range 0..256 is checked first. An unchanged colour raises neither observers nor on_change.
void ColorControl::SetColor(int color) {
  if (color < 0 || color > 256) throw InvalidPropertyValue(Name(), std::to_string(color));
  if (color == color_) return;
  color_ = color;
  Changed();
  if (on_change) on_change();
}

// Form setters call NotifyForm, which reaches observers through FormChanged, only when the value
// differs.
void Form::SetCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  NotifyForm();
}

void Form::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  NotifyForm();
}

void Form::SetBorderStyle(Border border) {
  if (border == border_) return;
  border_ = border;
  NotifyForm();
}

void Form::SetShowInTaskbar(bool show) {
  if (show == show_in_taskbar_) return;
  show_in_taskbar_ = show;
  NotifyForm();
}

void Form::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  NotifyForm();
}

void Form::SetTopmost(bool topmost) {
  if (topmost == topmost_) return;
  topmost_ = topmost;
  NotifyForm();
}

// Names must be unique within the form, and a named container must be an already adopted Frame. A
// design table must therefore list a frame before its contents. On either failure it throws
// std::logic_error and the control is not added.
void Form::Adopt(std::unique_ptr<Control> control, std::string container) {
  if (Find(control->Name()) != nullptr) {
    throw std::logic_error("control declared twice: " + control->Name());
  }
  if (!container.empty() && dynamic_cast<Frame*>(Find(container)) == nullptr) {
    throw std::logic_error("no frame " + container + " for " + control->Name());
  }
  control->container_ = std::move(container);
  control->owner_ = this;
  controls_.push_back(std::move(control));
}

// Writes the fields directly, bypassing the setters, so building a form notifies no observer.
void Form::Declare(std::span<const ControlSpec> specs) {
  for (const ControlSpec& spec : specs) {
    auto control = MakeControl(spec.kind, std::string(spec.name));
    control->caption_ = std::string(spec.caption);
    control->left_ = spec.left;
    control->top_ = spec.top;
    control->width_ = spec.width;
    control->height_ = spec.height;
    Adopt(std::move(control), std::string(spec.frame));
  }
}

// Linear search with exact, case-sensitive comparison.
Control* Form::Find(std::string_view name) const {
  for (const auto& control : controls_) {
    if (control->Name() == name) return control.get();
  }
  return nullptr;
}

// There is no duplicate check. An observer added twice is told twice, and RemoveObserver erases
// every copy.
void Form::AddObserver(FormObserver& observer) {
  observers_.push_back(&observer);
}

void Form::RemoveObserver(FormObserver& observer) {
  std::erase(observers_, &observer);
}

// An observer added during a notification is not in the copy, so it is not told this round.
void Form::NotifyControl(Control& control) {
  // A copy: an observer may remove itself (or another) while being told,
  // and one removed meanwhile is not told any more.
  const std::vector<FormObserver*> observers = observers_;
  for (FormObserver* observer : observers) {
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
      observer->ControlChanged(control);
    }
  }
}

void Form::NotifyForm() {
  const std::vector<FormObserver*> observers = observers_;
  for (FormObserver* observer : observers) {
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
      observer->FormChanged(*this);
    }
  }
}

// A second form with the same name replaces the first in the map.
void FormRegistry::Register(Form& form) {
  forms_[form.Name()] = &form;
}

// Erases only when the entry is this very form, so unregistering a replaced form keeps its
// successor.
void FormRegistry::Unregister(Form& form) {
  const auto it = forms_.find(form.Name());
  if (it != forms_.end() && it->second == &form) forms_.erase(it);
}

Form* FormRegistry::Find(std::string_view name) const {
  const auto it = forms_.find(name);
  return it == forms_.end() ? nullptr : it->second;
}

Form& FormRegistry::Get(std::string_view name) const {
  Form* form = Find(name);
  if (form == nullptr) throw UsageError("form '" + std::string(name) + "' does not exist (yet)");
  return *form;
}

// Returned in name order, following the std::map ordering.
std::vector<Form*> FormRegistry::All() const {
  std::vector<Form*> out;
  for (const auto& [name, form] : forms_) out.push_back(form);
  return out;
}

}  // namespace arv::host
