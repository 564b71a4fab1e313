// The tree record dialog of the three editing modes: its design, the
// arrangement of its tabs, showing it per mode, and the procedures that fill
// it for the picked tree (pick lists, the mode preparations, loading the
// records, the species lookup). It works on the server's run state and seams;
// the server owns it and connects OK and the species button.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "src/base/datetime.h"
#include "src/host/forms.h"
#include "src/startup/run_state.h"
#include "src/startup/startup.h"

namespace arv::dialog {

class FrmArvelon : public host::Form {
 public:
  FrmArvelon(startup::RunState& state, const startup::Seams& seams);

  // Shows the dialog modeless and topmost and enables the inputs of the mode.
  void pop_up();

  // The preparations of the editing modes; false when no dialog may be shown
  // (the user has been told why, or declined).
  bool PrepareEigenschappen();
  bool PrepareControle();
  bool PrepareMaatregel();

  // Empties every input and refills every pick list from the configuration.
  void FillPickLists();
  // Refills the neighbourhoods of the district selected in cboWijk.
  void FillBuurtList();
  // Copies the element and status records into the controls.
  void LoadBoom();

  // The species description of the element record's code (empty on failure),
  // and the code of a description written into the element record.
  std::string GetSoort();
  void SetSoort(const std::string& description);
  // The species column holds the description itself.
  bool SpeciesIsFreeText() const;

  // Event handlers.
  void TabStrip_Click();
  void cboWijk_Click();
  void cmdCancel_Click();

  // The controls the procedures use, each bound by its name in the design.
  host::TabStrip& TabStrip = Get<host::TabStrip>("TabStrip");
  host::Frame& frmLocatie = Get<host::Frame>("frmLocatie");
  host::Frame& frmElementGegevens = Get<host::Frame>("frmElementGegevens");
  host::Frame& frmInspectie = Get<host::Frame>("frmInspectie");
  host::Frame& frmMaatregel = Get<host::Frame>("frmMaatregel");
  host::Frame& frmConditie = Get<host::Frame>("frmConditie");
  host::Frame& frmKroon = Get<host::Frame>("frmKroon");
  host::Frame& frmStam = Get<host::Frame>("frmStam");
  host::Frame& frmWortel = Get<host::Frame>("frmWortel");
  host::Frame& frmButtons = Get<host::Frame>("frmButtons");

  host::ComboBox& cboWijk = Get<host::ComboBox>("cboWijk");
  host::ComboBox& cboBuurt = Get<host::ComboBox>("cboBuurt");
  host::TextBox& txtLocatie = Get<host::TextBox>("txtLocatie");
  host::TextBox& txtCode = Get<host::TextBox>("txtCode");
  host::TextBox& txtSoort = Get<host::TextBox>("txtSoort");
  host::Button& cmdSoort = Get<host::Button>("cmdSoort");
  host::TextBox& txtJaar = Get<host::TextBox>("txtJaar");
  host::TextBox& txtCycleLength = Get<host::TextBox>("txtCycleLength");
  host::ComboBox& cboCycleUnit = Get<host::ComboBox>("cboCycleUnit");
  host::ComboBox& cboKroondiameter = Get<host::ComboBox>("cboKroondiameter");
  host::Label& LblOmtrek = Get<host::Label>("LblOmtrek");
  host::ComboBox& cboOmtrek = Get<host::ComboBox>("cboOmtrek");
  host::TextBox& txtHoogte = Get<host::TextBox>("txtHoogte");
  host::ComboBox& CboInventarisatie = Get<host::ComboBox>("CboInventarisatie");
  host::TextBox& txtBijzonderheden = Get<host::TextBox>("txtBijzonderheden");
  host::CheckBox& chkVerplantbaar = Get<host::CheckBox>("chkVerplantbaar");

  host::TextBox& txtInspectieDatum = Get<host::TextBox>("txtInspectieDatum");
  host::ComboBox& cboInspectieControleur = Get<host::ComboBox>("cboInspectieControleur");
  host::ComboBox& cboInspectieOrganisatie = Get<host::ComboBox>("cboInspectieOrganisatie");
  host::ComboBox& cboAanbeveling = Get<host::ComboBox>("cboAanbeveling");
  host::TextBox& txtOorzaak = Get<host::TextBox>("txtOorzaak");

  host::TextBox& txtMaatregelDatum = Get<host::TextBox>("txtMaatregelDatum");
  host::ComboBox& cboMaatregelControleur = Get<host::ComboBox>("cboMaatregelControleur");
  host::ComboBox& cboMaatregelOrganisatie = Get<host::ComboBox>("cboMaatregelOrganisatie");
  host::TextBox& txtMaatregel = Get<host::TextBox>("txtMaatregel");

  host::ComboBox& cboConditie = Get<host::ComboBox>("cboConditie");
  host::ComboBox& cboUrgentie = Get<host::ComboBox>("cboUrgentie");
  host::ComboBox& cboGevaar = Get<host::ComboBox>("cboGevaar");
  host::ComboBox& cboRisico = Get<host::ComboBox>("cboRisico");

  host::Button& cmdOK = Get<host::Button>("cmdOK");
  host::Button& cmdCancel = Get<host::Button>("cmdCancel");

  // The defect check box of a part ("ck", "cs", "cw") and number, and the
  // text box beside it.
  host::CheckBox& DefectBox(std::string_view part, int number) const;
  host::TextBox& DefectTextBox(std::string_view part, int number) const;

 private:
  void Arrange();
  void AdaptSpecies();
  // Steps shared by the preparations.
  bool FetchElement();
  void FetchStatus();
  bool Finish();
  bool StatusIsToday(const char* type) const;

  // Pick lists.
  bool Query(const std::string& sql);
  void FillConfigList(const char* column, const char* empty_message,
                      std::initializer_list<host::ComboBox*> lists);
  void FillTableList(host::ComboBox& list, const std::string& sql, const char* text_column,
                     const char* data_column, const std::string& no_rows_message);
  void SetOmtrekLabel();
  void FillFixedList(host::ComboBox& list, std::initializer_list<const char*> entries);

  // Loading.
  void LoadDefects();
  void SelectBuurtOfElement();

  startup::RunState& state_;
  startup::Seams seams_;
  bool species_adapted_ = false;
};

}  // namespace arv::dialog
