#include "src/host/forms.h"

#include <gtest/gtest.h>

#include "src/base/error.h"
#include "src/host/events.h"

namespace arv::host {
namespace {

TEST(ComboBox, SelectingAndTypingKeepListIndexAndTextInStep) {
  ComboBox combo("cboWijk");
  int clicks = 0;
  combo.on_click = [&] { ++clicks; };
  combo.AddItem("Noord");
  combo.AddItem("Zuid");
  combo.SetItemData(1, 42);

  combo.SetListIndex(1);
  EXPECT_EQ(combo.Text(), "Zuid");
  EXPECT_EQ(combo.ItemData(combo.ListIndex()), 42);
  EXPECT_EQ(clicks, 1);

  combo.SetText("noord");  // not the exact text of an entry
  EXPECT_EQ(combo.ListIndex(), -1);
  combo.SetText("Noord");
  EXPECT_EQ(combo.ListIndex(), 0);
  EXPECT_EQ(clicks, 1);  // typing is no click

  combo.SetListIndex(-1);
  EXPECT_EQ(combo.Text(), "");
  EXPECT_THROW(combo.ItemData(-1), base::Error);  // no selection has no item data
  EXPECT_THROW(combo.SetListIndex(2), base::Error);

  combo.Clear();
  EXPECT_EQ(combo.ListCount(), 0);
  EXPECT_EQ(combo.ListIndex(), -1);
  EXPECT_EQ(combo.Text(), "");
}

TEST(Controls, EventsAndValueChecks) {
  TextBox text("TxtSearch");
  int changes = 0;
  text.on_change = [&] { ++changes; };
  text.SetText("a");
  text.SetText("a");
  text.SetText("");
  EXPECT_EQ(changes, 2);  // only real changes

  CheckBox check("chkCk1");
  check.SetValue(2);
  EXPECT_EQ(check.Value(), 2);
  EXPECT_THROW(check.SetValue(3), base::Error);

  TabStrip tabs("TabStrip");
  tabs.SetTabs({"Element", "Inspectie", "Details"});
  int tab_clicks = 0;
  tabs.on_click = [&] { ++tab_clicks; };
  tabs.SelectTab(2);
  EXPECT_EQ(tabs.SelectedIndex(), 2);
  EXPECT_EQ(tab_clicks, 1);
  EXPECT_THROW(tabs.SelectTab(3), base::Error);

  Form form("frmArvelon");
  form.Add<Frame>("frmLocatie").SetCaption("Locatie");
  form.Add<ComboBox>("cboWijk", "frmLocatie");
  EXPECT_EQ(form.Get<ComboBox>("cboWijk").Container(), "frmLocatie");
  EXPECT_EQ(form.Find("cbowijk"), nullptr);  // names are exact
  EXPECT_THROW(form.Get<TextBox>("cboWijk"), std::logic_error);
}

// An observer that a change makes another one leave (a view closing the
// view of another form) is not told of that change any more.
TEST(Forms, AnObserverRemovedWhileTellingIsNotTold) {
  struct Recorder : FormObserver {
    Form* form = nullptr;
    Recorder* drop = nullptr;
    int told = 0;
    void ControlChanged(Control&) override {
      ++told;
      if (drop != nullptr) form->RemoveObserver(*drop);
    }
    void FormChanged(Form&) override {}
  };
  Form form("frmArvelon");
  auto& box = form.Add<TextBox>("txtJaar");
  Recorder first, second;
  first.form = &form;
  first.drop = &second;
  form.AddObserver(first);
  form.AddObserver(second);
  box.SetText("1990");
  EXPECT_EQ(first.told, 1);
  EXPECT_EQ(second.told, 0);
}

class SilentUi : public Windowing {
 public:
  void MsgBox(std::string_view) override {}
  bool AskYesNo(std::string_view) override { return false; }
};

// The user cannot reach a hidden control, so no event of it runs.
TEST(EventRunner, RefusesHiddenControls) {
  Form form("frmArvelon");
  auto& button = form.Add<Button>("cmdSoort");
  auto& box = form.Add<TextBox>("txtSoort");
  int clicks = 0;
  button.on_click = [&] { ++clicks; };
  SilentUi ui;
  EventRunner events(ui);
  EXPECT_TRUE(events.Click(button));
  button.SetVisible(false);
  box.SetVisible(false);
  EXPECT_THROW(events.Click(button), UsageError);
  EXPECT_THROW(events.Type(box, "Tilia"), UsageError);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(box.Text(), "");
}

// Each action reaches only the kinds that take it, lists through either kind;
// a disabled tab strip takes no tab and only a text box takes keys.
TEST(EventRunner, ActionsGoToTheKindsThatTakeThem) {
  Form form("frmSelect");
  auto& combo = form.Add<ComboBox>("cboSoort");
  auto& list = form.Add<ListBox>("LstResult");
  auto& box = form.Add<TextBox>("TxtSearch");
  auto& tabs = form.Add<TabStrip>("TabStrip");
  auto& button = form.Add<Button>("cmdOK");
  for (const char* entry : {"Quercus", "Tilia"}) combo.AddItem(entry);
  for (const char* entry : {"Acer", "Betula"}) list.AddItem(entry);
  tabs.SetTabs({"Boom", "Controle"});
  std::vector<int> keys;
  box.on_key_press = [&](int code) { keys.push_back(code); };
  SilentUi ui;
  EventRunner events(ui);

  EXPECT_TRUE(events.Type(combo, "Tilia"));
  EXPECT_EQ(combo.Text(), "Tilia");
  EXPECT_TRUE(events.Pick(list, 1));
  EXPECT_TRUE(events.Pick(combo, 0));
  EXPECT_EQ(list.ListIndex(), 1);
  EXPECT_EQ(combo.ListIndex(), 0);
  EXPECT_THROW(events.Pick(box, 0), UsageError);
  EXPECT_THROW(events.Type(list, "Acer"), UsageError);

  EXPECT_TRUE(events.Key(box, 13));
  EXPECT_EQ(keys, std::vector<int>{13});
  EXPECT_THROW(events.Key(list, 13), UsageError);
  EXPECT_THROW(events.Key(button, 27), UsageError);

  EXPECT_TRUE(events.SelectTab(tabs, "Controle"));
  tabs.SetEnabled(false);
  EXPECT_THROW(events.SelectTab(tabs, "Boom"), UsageError);
  EXPECT_EQ(tabs.SelectedIndex(), 1);
}

}  // namespace
}  // namespace arv::host
