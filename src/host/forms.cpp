#include "src/host/forms.h"

#include "src/base/error.h"

namespace arv::host {

namespace {
base::Error InvalidPropertyValue(const std::string& control, const std::string& what) {
  return base::Error("Invalid property value: " + what + " for " + control, 380);
}
}  // namespace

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

void TextBox::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  if (on_change) on_change();
}

void CheckBox::SetValue(int value) {
  if (value < 0 || value > 2) throw InvalidPropertyValue(Name(), std::to_string(value));
  value_ = value;
}

void ListControl::Clear() {
  entries_.clear();
  list_index_ = -1;
  SelectionChanged();
}

void ListControl::AddItem(std::string text) {
  entries_.push_back({std::move(text), 0});
}

const std::string& ListControl::List(int index) const {
  if (index < 0 || index >= ListCount()) {
    throw base::Error("Invalid property array index", base::kInvalidPropertyArrayIndex);
  }
  return entries_[static_cast<std::size_t>(index)].text;
}

std::int32_t ListControl::ItemData(int index) const {
  if (index < 0 || index >= ListCount()) {
    throw base::Error("Invalid property array index", base::kInvalidPropertyArrayIndex);
  }
  return entries_[static_cast<std::size_t>(index)].data;
}

void ListControl::SetItemData(int index, std::int32_t data) {
  if (index < 0 || index >= ListCount()) {
    throw base::Error("Invalid property array index", base::kInvalidPropertyArrayIndex);
  }
  entries_[static_cast<std::size_t>(index)].data = data;
}

void ListControl::SetListIndex(int index) {
  if (index < -1 || index >= ListCount()) {
    throw InvalidPropertyValue(Name(), "list index " + std::to_string(index));
  }
  list_index_ = index;
  SelectionChanged();
  if (on_click) on_click();
}

void ComboBox::SelectionChanged() {
  text_ = list_index_ >= 0 ? entries_[static_cast<std::size_t>(list_index_)].text : std::string();
}

void ComboBox::SetText(std::string text) {
  text_ = std::move(text);
  list_index_ = -1;
  for (int i = 0; i < ListCount(); ++i) {
    if (entries_[static_cast<std::size_t>(i)].text == text_) {
      list_index_ = i;
      break;
    }
  }
}

void TabStrip::SelectTab(int index) {
  if (index < 0 || index >= static_cast<int>(tabs.size())) {
    throw InvalidPropertyValue(Name(), "tab " + std::to_string(index));
  }
  selected_ = index;
  if (on_click) on_click();
}

void ColorControl::SetColor(int color) {
  if (color < 0 || color > 256) throw InvalidPropertyValue(Name(), std::to_string(color));
  color_ = color;
}

Control* Form::Find(std::string_view name) const {
  for (const auto& control : controls_) {
    if (control->Name() == name) return control.get();
  }
  return nullptr;
}

}  // namespace arv::host
