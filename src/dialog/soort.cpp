// The species of a tree: the element row holds a code into the species
// table, the dialog shows its description. A species table whose name
// begins with v holds no codes: the element keeps the description itself.
#include "src/base/variant.h"
#include "src/dialog/frm_arvelon.h"
#include "src/schema/sql_text.h"
#include "src/schema/tables.h"

namespace arv::dialog {

std::string FrmArvelon::GetSoort() {
  host::RecordSet* element = state_.AdoElem->Recordset();
  if (element == nullptr) {
    seams_.ui.MsgBox("GetSoort: geen recordset");
    return {};
  }
  if (element->RecordCount() == 0) {
    seams_.ui.MsgBox("GetSoort: geen records");
    return {};
  }
  const base::Variant stored = element->Value(state_.SoortField);
  // A tree without a species opens with none; OK then asks for one.
  if (stored.IsNull()) return {};
  const std::string code = base::Trim(base::CStr(stored, seams_.locale));
  if (SpeciesIsFreeText()) return code;

  if (Query("select Omschrijf from " + state_.SoortField +
            " where nummer = " + schema::Quote(code))) {
    return base::Trim(base::CStr(state_.AdoZoek->Recordset()->Value("Omschrijf"), seams_.locale));
  }
  seams_.ui.MsgBox("GetSoort: soort '" + code + "' niet gevonden in tabel '" + state_.SoortField +
                   "'");
  return {};
}

void FrmArvelon::SetSoort(const std::string& description) {
  host::RecordSet* element = state_.AdoElem->Recordset();
  if (element == nullptr || element->RecordCount() == 0) return;
  std::string code = description;
  if (!SpeciesIsFreeText()) {
    if (!Query("select nummer from " + state_.SoortField +
               " where omschrijf = " + schema::Quote(description))) {
      seams_.ui.MsgBox("SetSoort: soort '" + description + "' niet gevonden in tabel '" +
                       state_.SoortField + "'");
      return;
    }
    code = base::Trim(
        base::CStr(state_.AdoZoek->Recordset()->Value(schema::soort::nummer), seams_.locale));
  }
  element->Assign(state_.SoortField, base::Variant(code));
}

}  // namespace arv::dialog
