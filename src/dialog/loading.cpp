// Copying the picked tree's element row and latest status row into the
// dialog. What the inspection and measure frames show depends on the mode,
// on MakeNew and on the type of the status row.
#include <algorithm>

#include "src/base/variant.h"
#include "src/dialog/frm_arvelon.h"
#include "src/schema/tables.h"

namespace arv::dialog {

namespace {

namespace e = schema::elem;
namespace b = schema::bomen;

constexpr const char* kControle = startup::kBoomControleBeheer;
constexpr const char* kMaatregel = startup::kMaatregelenToevoegen;

using host::Rows;

// The selection rules of the pick lists.
void SelectByText(host::ComboBox& list, const std::string& text) {
  for (int i = 0; i < list.ListCount(); ++i) {
    if (list.List(i) == text) {
      list.SetListIndex(i);
      return;
    }
  }
  list.SetListIndex(-1);
}

void SelectByData(host::ComboBox& list, std::int32_t data) {
  for (int i = 0; i < list.ListCount(); ++i) {
    if (list.ItemData(i) == data) {
      list.SetListIndex(i);
      return;
    }
  }
}

// A stored position outside the list (or none) shows no selection; OK then
// asks the user for the value instead of the call ending on it.
void SelectByPosition(host::ComboBox& list, std::int16_t stored) {
  const int index = stored - 1;
  list.SetListIndex(index >= 0 && index < list.ListCount() ? index : -1);
}

}  // namespace

void FrmArvelon::LoadBoom() {
  const host::RecordSet* element = Rows(*state_.AdoElem);
  const host::RecordSet* status = Rows(*state_.AdoBomen);
  const base::Locale& locale = seams_.locale;

  auto text = [&](const host::RecordSet& rows, const char* column) {
    return base::Trim(base::CStr(rows.Value(column), locale));
  };
  auto small = [&](const host::RecordSet& rows, const char* column) {
    return base::CInt(base::Variant(text(rows, column)), locale);
  };
  auto null = [](const host::RecordSet& rows, const char* column) {
    return rows.Value(column).IsNull();
  };
  auto date_text = [&](const host::RecordSet& rows) {
    return locale.GeneralDate(base::CDate(rows.Value(b::datum), locale));
  };

  // Rows 1 to 9: the inspection frame, then the measure frame.
  const std::string type = status != nullptr && !null(*status, b::type)
                               ? base::CStr(status->Value(b::type), locale)
                               : std::string();
  struct Frame {
    const char* mode;
    const char* type;
    host::TextBox& date;
    host::ComboBox& inspector;
    host::ComboBox& organisation;
  };
  for (const Frame& frame :
       {Frame{kControle, "C", txtInspectieDatum, cboInspectieControleur, cboInspectieOrganisatie},
        Frame{kMaatregel, "M", txtMaatregelDatum, cboMaatregelControleur,
              cboMaatregelOrganisatie}}) {
    const bool stored = status != nullptr && type == frame.type;
    if (state_.StartArg == frame.mode && state_.MakeNew) {
      frame.date.SetText(locale.GeneralDate(state_.tNow));
      SelectByText(frame.inspector, state_.cControleur);
      SelectByText(frame.organisation, state_.cOrganisatie);
    } else if (stored) {
      if (!null(*status, b::datum)) frame.date.SetText(date_text(*status));
      if (!null(*status, b::controleur))
        SelectByText(frame.inspector, text(*status, b::controleur));
      if (!null(*status, b::ctype)) SelectByText(frame.organisation, text(*status, b::ctype));
    }
    if (stored && !state_.MakeNew) {
      if (frame.type[0] == 'C') {
        if (!null(*status, b::aanbev)) SelectByText(cboAanbeveling, text(*status, b::aanbev));
        if (!null(*status, b::oorzaak)) txtOorzaak.SetText(text(*status, b::oorzaak));
      } else if (!null(*status, b::maatr)) {
        txtMaatregel.SetText(text(*status, b::maatr));
      }
    }
  }

  // Rows 10 to 13. A tree the main application left half-filled still
  // opens: a NULL shows as no selection.
  if (element != nullptr) {
    if (null(*element, e::conditie)) {
      cboConditie.SetListIndex(-1);
    } else {
      SelectByText(cboConditie, text(*element, e::conditie));
    }
  }
  if (status != nullptr) {
    SelectByPosition(cboUrgentie, null(*status, b::urgentie) ? 0 : small(*status, b::urgentie));
  }
  if (element == nullptr) return;
  SelectByPosition(cboGevaar, null(*element, e::gevaar) ? 0 : small(*element, e::gevaar));
  SelectByPosition(cboRisico, null(*element, e::risico) ? 0 : small(*element, e::risico));

  // Rows 14 to 28. Selecting the district raises its click, which refills
  // and selects the neighbourhood; both are done once more here.
  if (!null(*element, e::wijk)) SelectByData(cboWijk, small(*element, e::wijk));
  FillBuurtList();
  SelectBuurtOfElement();
  if (!null(*element, e::locatieoms)) txtLocatie.SetText(text(*element, e::locatieoms));
  if (!null(*element, e::volgnr)) txtCode.SetText(text(*element, e::volgnr));
  txtSoort.SetText(GetSoort());
  if (!null(*element, e::jaar)) txtJaar.SetText(text(*element, e::jaar));
  if (!null(*element, e::cycle_length)) txtCycleLength.SetText(text(*element, e::cycle_length));
  if (!null(*element, e::cycle_unit))
    SelectByPosition(cboCycleUnit, small(*element, e::cycle_unit));
  if (!null(*element, e::kdiameter)) SelectByText(cboKroondiameter, text(*element, e::kdiameter));
  if (!null(*element, e::b_omtrek)) SelectByText(cboOmtrek, text(*element, e::b_omtrek));
  if (!null(*element, e::hoogte)) txtHoogte.SetText(text(*element, e::hoogte));
  if (!null(*element, e::inventid)) SelectByText(CboInventarisatie, text(*element, e::inventid));
  if (!null(*element, e::bijzonderh)) txtBijzonderheden.SetText(text(*element, e::bijzonderh));
  if (!null(*element, e::verplant)) chkVerplantbaar.SetValue(small(*element, e::verplant));

  if (status == nullptr) return;
  LoadDefects();
}

void FrmArvelon::LoadDefects() {
  const host::RecordSet& status = *state_.AdoBomen->Recordset();
  const base::Locale& locale = seams_.locale;
  for (const b::DefectPart& part : b::kDefectParts) {
    // The text beside a box follows that box, as the rows of the frame do.
    for (int number : part.boxes) {
      const base::Variant value = status.Value(b::Defect(part.name, number));
      if (!value.IsNull()) {
        DefectBox(part.name, number)
            .SetValue(base::CInt(base::Variant(base::Trim(base::CStr(value, locale))), locale));
      }
      if (std::find(part.texts.begin(), part.texts.end(), number) == part.texts.end()) continue;
      const base::Variant note = status.Value(b::DefectText(part.name, number));
      if (!note.IsNull())
        DefectTextBox(part.name, number).SetText(base::Trim(base::CStr(note, locale)));
    }
  }
}

void FrmArvelon::SelectBuurtOfElement() {
  const host::RecordSet* element = Rows(*state_.AdoElem);
  if (element == nullptr) return;
  const base::Variant objec = element->Value(e::objec);
  if (objec.IsNull()) return;
  SelectByData(cboBuurt, base::CInt(base::Variant(base::Trim(base::CStr(objec, seams_.locale))),
                                    seams_.locale));
}

}  // namespace arv::dialog
