/*
 * Turns a form into one JSON string. A visitor walks the form's controls, each Visit picks the
 * fields that fit that kind of control, and Add appends what every control shares: enabled,
 * visible and geometry. Add then files the result under the control's name. ordered_json keeps
 * keys in insertion order, so both a control's fields and the controls themselves come out in the
 * order they were added.
 */
#include "app/dump.h"

#include <nlohmann/json.hpp>

namespace arv::app {

namespace {

using Json = nlohmann::ordered_json;

class DumpVisitor : public host::ControlVisitor {
 public:
  Json controls = Json::object();

  void Visit(host::Label& c) override { Add(c, Captioned(c)); }
  void Visit(host::Frame& c) override { Add(c, Captioned(c)); }
  void Visit(host::Button& c) override { Add(c, Captioned(c)); }
  void Visit(host::TextBox& c) override { Add(c, Json{{"text", c.Text()}}); }
  void Visit(host::CheckBox& c) override {
    Json j = Captioned(c);
    j["value"] = c.Value();
    Add(c, std::move(j));
  }
  void Visit(host::ComboBox& c) override {
    Json j{{"text", c.Text()}};
    AddList(j, c);
    Add(c, std::move(j));
  }
  void Visit(host::ListBox& c) override {
    Json j = Json::object();
    AddList(j, c);
    Add(c, std::move(j));
  }
  void Visit(host::TabStrip& c) override {
    Json items = Json::array();
    // Each tab is written as a [text, 0] pair, the same shape as a list entry's [text, data]. The
    // 0 carries nothing of its own.
    for (const std::string& tab : c.Tabs()) items.push_back(Json::array({tab, 0}));
    Add(c, Json{{"index", c.SelectedIndex()}, {"items", std::move(items)}});
  }
  void Visit(host::ColorControl& c) override { Add(c, Json{{"value", c.Color()}}); }

 private:
  static Json Captioned(const host::Control& c) { return Json{{"caption", c.Caption()}}; }

  // index is written before items, so every list shows in that order, after whatever the caller
  // put in first (the combo box's text).
  static void AddList(Json& j, const host::ListControl& c) {
    j["index"] = c.ListIndex();
    Json items = Json::array();
    for (const host::ListEntry& e : c.Entries()) items.push_back(Json::array({e.text, e.data}));
    j["items"] = std::move(items);
  }

  void Add(const host::Control& c, Json j) {
    j["enabled"] = c.Enabled();
    j["visible"] = c.Visible();
    j["left"] = c.Left();
    j["top"] = c.Top();
    j["width"] = c.Width();
    j["height"] = c.Height();
    // If a name is already present, operator[] overwrites that entry. Two controls with the same
    // name leave one entry holding the last one's state, in the first one's position.
    controls[c.Name()] = std::move(j);
  }
};

}  // namespace

std::string DumpForm(host::Form& form) {
  DumpVisitor visitor;
  for (const auto& control : form.Controls()) control->Accept(visitor);
  // The form's own fields come first and the controls object comes last, as the initializer lists
  // them.
  const Json dump{{"form", form.Name()},
                  {"caption", form.Caption()},
                  {"visible", form.Visible()},
                  {"topmost", form.Topmost()},
                  {"width", form.Width()},
                  {"height", form.Height()},
                  {"controls", std::move(visitor.controls)}};
  // Text that is no valid UTF-8 is shown with replacement characters rather
  // than ending the session.
  return dump.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace arv::app
