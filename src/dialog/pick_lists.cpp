// Refilling the dialog's pick lists from the configuration at every
// preparation; nothing is cached between calls.
#include <limits>

#include "src/base/error.h"
#include "src/base/variant.h"
#include "src/dialog/frm_arvelon.h"
#include "src/schema/tables.h"
#include "src/startup/delimited_text.h"

namespace arv::dialog {

namespace {

// The message shown when the configuration query yields no row at all; FillConfigList and
// SetOmtrekLabel share it, while an empty field gets its own message.
constexpr char kNoConfig[] = "geen data gevonden in tabel 'bConfig'";
// The separator code handed to startup::EntriesOf to split one configuration field into the
// entries of a list.
constexpr int kComma = 44;

// Lists filled from a table count their entries in 16 bits.
void CheckRoom(const host::ComboBox& list) {
  // Called before each AddItem, so a list that already holds the 16-bit maximum of 32767 entries
  // throws base::OverflowError instead of taking one more.
  if (list.ListCount() >= std::numeric_limits<std::int16_t>::max()) throw base::OverflowError();
}

}  // namespace

// Every fill runs through the one data control AdoZoek, so each caller must read its result before
// the next Query replaces it.
bool FrmArvelon::Query(const std::string& sql) {
  return host::RunQuery(*state_.AdoZoek, sql) != nullptr;
}

void FrmArvelon::FillPickLists() {
  namespace bc = schema::bconfig;
  FillTableList(cboWijk, "select nummer, roepnaam from wijk", schema::wijk::roepnaam,
                schema::wijk::nummer, "geen data gevonden in tabel 'wijk'");
  // The neighbourhood list is only emptied here; FillBuurtList fills it once a district is
  // selected.
  cboBuurt.SetText("");
  cboBuurt.SetListIndex(-1);
  for (host::TextBox* box : {&txtLocatie, &txtCode, &txtSoort, &txtJaar, &txtCycleLength}) {
    box->SetText("");
  }
  // LoadBoom selects the cycle unit, danger and risk by stored position minus one, so the order of
  // these entries is the stored code: a stored 2 selects "Kwartaal".
  FillFixedList(cboCycleUnit, {"Jaar", "Kwartaal", "Maand", "Week", "Dag"});
  FillConfigList(bc::kdiamlist, "veld 'kdiameter' leeg in tabel 'bConfig'", {&cboKroondiameter});
  SetOmtrekLabel();
  FillConfigList(bc::omtreklist, "veld 'omtreklist' leeg in tabel 'bConfig'", {&cboOmtrek});
  txtHoogte.SetText("");
  FillConfigList(bc::inventid, "veld 'inventId' leeg in tabel 'bConfig'", {&CboInventarisatie});
  txtBijzonderheden.SetText("");
  chkVerplantbaar.SetValue(0);
  txtInspectieDatum.SetText("");
  // One query fills both inspector lists, so the inspection and measure frames offer the same
  // names at the same indices.
  FillConfigList(bc::cnaam, "veld 'cNaam' leeg in tabel 'bConfig'",
                 {&cboInspectieControleur, &cboMaatregelControleur});
  FillConfigList(bc::ctype, "veld 'cType' leeg in tabel 'bConfig'",
                 {&cboInspectieOrganisatie, &cboMaatregelOrganisatie});
  FillConfigList(bc::aanbev, "veld 'aanbev' leeg in tabel 'bConfig'", {&cboAanbeveling});
  txtOorzaak.SetText("");
  txtMaatregelDatum.SetText("");
  txtMaatregel.SetText("");
  FillConfigList(bc::conditie, "veld 'conditie' leeg in tabel 'bConfig'", {&cboConditie});
  // No data column is given, so these items carry no item data; LoadBoom selects urgency by
  // position.
  FillTableList(cboUrgentie, "select id, name_ from urgentie", schema::urgentie::name_, nullptr,
                "geen data gevonden in tabel 'urgentie'");
  FillFixedList(cboGevaar, {"Laag", "Hoog"});
  FillFixedList(cboRisico, {"Geen", "Tijdelijk", "Permanant"});

  // Every defect box is set to 0 and every note emptied, because LoadDefects later writes only the
  // columns that are not NULL.
  for (const schema::bomen::DefectPart& part : schema::bomen::kDefectParts) {
    for (int number : part.boxes) DefectBox(part.name, number).SetValue(0);
    for (int number : part.texts) DefectTextBox(part.name, number).SetText("");
  }
}

void FrmArvelon::FillConfigList(const char* column, const char* empty_message,
                                std::initializer_list<host::ComboBox*> lists) {
  // The lists are emptied before the query, so a missing row or an empty field leaves them empty,
  // not holding the entries of the previous tree.
  for (host::ComboBox* list : lists) {
    list->Clear();
    list->SetText("");
  }
  if (!Query(std::string("select ") + column + " from " + schema::bconfig::kTable)) {
    seams_.ui.MsgBox(kNoConfig);
    return;
  }
  // Only the current row of the configuration result is read.
  const std::string text =
      base::Trim(base::CStr(state_.AdoZoek->Recordset()->Value(column), seams_.locale));
  if (text.empty()) {
    seams_.ui.MsgBox(empty_message);
    return;
  }
  for (const std::string& entry : startup::EntriesOf(text, kComma)) {
    for (host::ComboBox* list : lists) list->AddItem(entry);
  }
}

void FrmArvelon::FillTableList(host::ComboBox& list, const std::string& sql,
                               const char* text_column, const char* data_column,
                               const std::string& no_rows_message) {
  list.Clear();
  list.SetText("");
  if (!Query(sql)) {
    seams_.ui.MsgBox(no_rows_message);
    return;
  }
  host::RecordSet& rows = *state_.AdoZoek->Recordset();
  while (!rows.IsEOF()) {
    CheckRoom(list);
    list.AddItem(base::Trim(base::CStr(rows.Value(text_column), seams_.locale)));
    if (data_column != nullptr) {
      // The item data holds the row's number column; SelectByData in the loading code matches a
      // stored district or neighbourhood against it.
      list.SetItemData(list.ListCount() - 1, base::CLng(rows.Value(data_column), seams_.locale));
    }
    rows.MoveNext();
  }
}

void FrmArvelon::FillBuurtList() {
  cboBuurt.Clear();
  cboBuurt.SetText("");
  // A tree whose district is unknown or matches no entry opens with an empty
  // neighbourhood list rather than ending the call.
  if (cboWijk.ListIndex() < 0) return;
  // The district number is taken from the selected item's data, narrowed to 16 bits, and used both
  // in the query and in its message.
  const std::int16_t wijk =
      base::CInt(base::Variant(cboWijk.ItemData(cboWijk.ListIndex())), seams_.locale);
  FillTableList(cboBuurt, "select nummer, roepnaam from objec where wijk = " + std::to_string(wijk),
                schema::objec::roepnaam, schema::objec::nummer,
                "geen buurt gevonden voor wijk '" + std::to_string(wijk) + "'");
}

void FrmArvelon::SetOmtrekLabel() {
  if (!Query("select nomtrek from bconfig")) {
    seams_.ui.MsgBox(kNoConfig);
    return;
  }
  const std::string value = base::Trim(
      base::CStr(state_.AdoZoek->Recordset()->Value(schema::bconfig::nomtrek), seams_.locale));
  // Only a stored value of 2 shows the label "Doorsnede"; any other value shows "Omtrek".
  const bool diameter = base::CInt(base::Variant(value), seams_.locale) == 2;
  LblOmtrek.SetCaption(diameter ? "Doorsnede" : "Omtrek");
}

void FrmArvelon::FillFixedList(host::ComboBox& list, std::initializer_list<const char*> entries) {
  list.Clear();
  list.SetText("");
  for (const char* entry : entries) list.AddItem(entry);
}

}  // namespace arv::dialog
