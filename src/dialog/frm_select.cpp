#include "src/dialog/frm_select.h"

#include "src/base/variant.h"
#include "src/schema/sql_text.h"
#include "src/schema/tables.h"

namespace arv::dialog {

namespace {

using K = host::ControlKind;

constexpr host::ControlSpec kDesign[] = {
    {"TxtSearch", K::kTextBox, "", "", 120, 120, 2535, 285},
    {"LstResult", K::kListBox, "", "", 120, 480, 2535, 2595},
    {"cmdOK", K::kButton, "OK", "", 120, 3120, 1215, 375},
    {"cmdCancel", K::kButton, "Cancel", "", 1440, 3120, 1215, 375},
};

constexpr int kEnter = 13;
constexpr int kEscape = 27;

}  // namespace

FrmSelect::FrmSelect(FrmArvelon& arvelon, startup::RunState& state, const startup::Seams& seams)
    : host::Form("FrmSelect", kDesign), arvelon_(arvelon), state_(state), seams_(seams) {
  SetCaption("Select");
  SetSize(2775, 3615);
  SetBorderStyle(host::Form::Border::kSizable);
  TxtSearch.SetText("Text1");
  TxtSearch.on_change = [this] { TxtSearch_Change(); };
  TxtSearch.on_key_press = [this](int key) { TxtSearch_KeyPress(key); };
  on_key_press = [this](int key) { Form_KeyPress(key); };
  LstResult.on_dbl_click = [this] { LstResult_DblClick(); };
  cmdOK.on_click = [this] { cmdOK_Click(); };
  cmdCancel.on_click = [this] { cmdCancel_Click(); };
  // Closing by the frame is Cancel: the tree dialog comes back unchanged.
  on_close = [this] { cmdCancel_Click(); };
}

void FrmSelect::appear() {
  seams_.ui.Hide(arvelon_);
  LstResult.Clear();
  // An empty search text lists every species, also when it was empty already.
  if (TxtSearch.Text().empty()) {
    TxtSearch_Change();
  } else {
    TxtSearch.SetText("");
  }
  // Topmost before the first show: a window made topmost once shown is
  // hidden and shown again, which a window manager may never map.
  seams_.ui.SetTopmost(*this);
  seams_.ui.Show(*this);
}

void FrmSelect::disappear() {
  seams_.ui.Hide(*this);
  seams_.ui.Show(arvelon_);
}

void FrmSelect::TxtSearch_Change() {
  // The search text and descriptions go in quoted, so an apostrophe or a
  // character of the dialect's own ($, %, ") is searched as it stands.
  std::string sql =
      "select " + std::string(schema::soort::omschrijf) + " from " + state_.SoortField;
  if (!TxtSearch.Text().empty()) {
    sql += " where " + schema::Quote(TxtSearch.Text()) + " $ " + schema::soort::omschrijf;
  }
  host::DataControl& source = *state_.AdoZoek;
  source.SetRecordSource(sql);
  source.Refresh();
  LstResult.Clear();
  host::RecordSet& rows = *source.Recordset();
  while (!rows.IsEOF()) {
    LstResult.AddItem(base::CStr(rows.Value(schema::soort::omschrijf), seams_.locale));
    rows.MoveNext();
  }
}

void FrmSelect::TxtSearch_KeyPress(int key) {
  Form_KeyPress(key);
}

void FrmSelect::Form_KeyPress(int key) {
  if (key == kEnter) {
    cmdOK_Click();
  } else if (key == kEscape) {
    cmdCancel_Click();
  }
}

void FrmSelect::LstResult_DblClick() {
  cmdOK_Click();
}

void FrmSelect::cmdOK_Click() {
  TakeSelection();
  disappear();
}

void FrmSelect::cmdCancel_Click() {
  disappear();
}

void FrmSelect::TakeSelection() {
  std::string choice;
  if (LstResult.ListIndex() >= 0) {
    choice = LstResult.List(LstResult.ListIndex());
  } else if (LstResult.ListCount() == 1) {
    choice = LstResult.List(0);
  } else {
    return;
  }
  arvelon_.txtSoort.SetText(base::Trim(choice));
}

}  // namespace arv::dialog
