// The species search dialog: lists the species descriptions that contain the
// typed text (case-sensitive) and hands the chosen one to the tree dialog's
// txtSoort. Opening it hides the tree dialog; closing it shows that again.
#pragma once

#include "src/dialog/frm_arvelon.h"
#include "src/host/forms.h"
#include "src/startup/run_state.h"
#include "src/startup/startup.h"

namespace arv::dialog {

class FrmSelect : public host::Form {
 public:
  FrmSelect(FrmArvelon& arvelon, startup::RunState& state, const startup::Seams& seams);

  void appear();
  void disappear();

  // Event handlers.
  void TxtSearch_Change();
  void TxtSearch_KeyPress(int key);
  void Form_KeyPress(int key);
  void LstResult_DblClick();
  void cmdOK_Click();
  void cmdCancel_Click();

  host::TextBox& TxtSearch = Get<host::TextBox>("TxtSearch");
  host::ListBox& LstResult = Get<host::ListBox>("LstResult");
  host::Button& cmdOK = Get<host::Button>("cmdOK");
  host::Button& cmdCancel = Get<host::Button>("cmdCancel");

 private:
  void TakeSelection();

  FrmArvelon& arvelon_;
  startup::RunState& state_;
  startup::Seams seams_;
};

}  // namespace arv::dialog
