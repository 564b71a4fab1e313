/*
 * Saves the tree dialog. cmdOK_Click hides the form and, by the mode in StartArg, runs that mode's
 * checks and then Write with the matching save method. Write snapshots the element row, and the
 * status row in the inspection and measure modes, then opens a transaction on the element source.
 * Inside it, every entry is checked with Refusal and the same-moment rule before anything is
 * assigned, and then the save runs. A save that returns false or throws is rolled back, and both
 * rows are reread to tell whether another program changed them. The Entries builders feed both the
 * checks and the assignments, so an entry added to one is checked and stored alike.
 */
#include "src/save/tree_save.h"

#include <algorithm>
#include <span>

#include "src/base/error.h"
#include "src/save/column_check.h"
#include "src/schema/tables.h"

namespace arv::save {

namespace {

namespace e = schema::elem;
namespace b = schema::bomen;

using host::Rows;

// Local names for the mode strings that StartArg is compared with.
constexpr const char* kEigenschappen = startup::kBoomEigenschappen;
constexpr const char* kControle = startup::kBoomControleBeheer;
constexpr const char* kMaatregel = startup::kMaatregelenToevoegen;

constexpr char kChangedMeanwhile[] =
    "De boom is intussen door een ander programma gewijzigd; er is niets opgeslagen. "
    "Open de boom opnieuw.";

bool NoSelection(const host::ListControl& list) {
  // A ListIndex of -1 means no item is chosen.
  return list.ListIndex() == -1;
}

bool Empty(const std::string& text) {
  return base::Trim(text).empty();
}

// A greyed box (2) is not ticked.
bool Ticked(const host::CheckBox& box) {
  return box.Value() == 1;
}

// Codes chosen from a list: the position plus 1, 0 for none.
std::int16_t Position(const host::ListControl& list) {
  // Index 2 gives code 3, and no selection (-1) gives 0.
  return static_cast<std::int16_t>(list.ListIndex() + 1);
}

std::int16_t BoxValue(const host::CheckBox& box) {
  return static_cast<std::int16_t>(box.Value());
}

std::int32_t SelectedData(const host::ListControl& list) {
  // Reads the item data of the selected item; CheckElement has already refused a missing selection
  // for the lists it is used on.
  return list.ItemData(list.ListIndex());
}

// A number box. What the dialog showed for the stored number and the user
// left alone keeps that number to the last digit: the text shows at most
// fifteen digits.
base::Variant Number(const host::TextBox& box, const base::Variant& stored,
                     const base::Locale& locale) {
  // If the stored value is 12.5 and the box still shows its text, the stored double is returned
  // untouched; a box edited to "13" is read with NumericValue as 13.
  if (stored.IsNumeric() && base::Trim(box.Text()) == base::Trim(base::CStr(stored, locale))) {
    return base::CDbl(stored, locale);
  }
  return NumericValue(box.Text(), locale);
}

bool HasField(const host::RecordSet& rows, std::string_view name) {
  // Compares the lower-cased field names with `name` as given, so the column names passed in must
  // be lower case to match.
  const std::vector<std::string> names = rows.FieldNames();
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& field) { return base::LCase(field) == name; });
}

// The further-investigation data the dialog does not show, with the values a
// new status row starts with.
struct Unedited {
  const char* column;
  bool number;
};
// On a new status row, a number column starts as a 16-bit 0 and a text column as "".
constexpr Unedited kUnedited[] = {
    {b::foto, false},       {b::monument, true},   {b::nadlocoms, false}, {b::oanalyse, false},
    {b::ohoogte, true},     {b::oindeling, true},  {b::okroon, true},     {b::olocatie, false},
    {b::omethode, false},   {b::onderzoek, false}, {b::oscan, false},     {b::ostabi, true},
    {b::ostabimeth, false}, {b::ostabires, false}, {b::ostam, false},     {b::otak, false},
    {b::owortel, false},    {b::rooilijst, true},  {b::toekomst, false},
};

// The message for a ticked defect box left without its description, by the
// box's place among its part's described boxes (the fruit body, then other).
constexpr const char* kUndescribed[] = {"Vruchtlichaam niet ingevuld", "Overig niet ingevuld"};

}  // namespace

TreeSave::TreeSave(dialog::FrmArvelon& form, startup::RunState& state, const startup::Seams& seams)
    : form_(form), state_(state), seams_(seams) {}

void TreeSave::cmdOK_Click() {
  // The form is hidden first; a failed check or a retry shows it again through CheckAndSave.
  seams_.ui.Hide(form_);
  if (state_.SelEntity) state_.SelEntity->Highlight(false);
  const std::string mode = state_.StartArg;
  if (mode == kEigenschappen) {
    CheckAndSave(CheckElement(), &TreeSave::SaveElement, "update boomeigenschappen mislukt",
                 "de boomeigenschappen");
  } else if (mode == kControle) {
    CheckAndSave(CheckControle(), &TreeSave::SaveControle, "update boomcontrole mislukt",
                 "de boomcontrole");
  } else if (mode == kMaatregel) {
    CheckAndSave(CheckMaatregel(), &TreeSave::SaveMaatregel, "update maatregel mislukt",
                 "de maatregel");
  } else {
    // An unknown mode only shows a message, and the form stays hidden.
    seams_.ui.MsgBox("cmdOk_Click: mode niet bekend: " + mode);
  }
}

void TreeSave::CheckAndSave(bool checked, bool (TreeSave::*save)(), const char* failed,
                            const char* subject) {
  // Fail has already told the user what is missing, so nothing is written and the form comes back.
  if (!checked) {
    seams_.ui.Show(form_);
    return;
  }
  switch (Write(save, subject)) {
    case Outcome::kStored:
    case Outcome::kOpenAgain:
      return;
    case Outcome::kNotSaved:
      seams_.ui.MsgBox(failed);
      return;
    case Outcome::kTryAgain:
      seams_.ui.Show(form_);
      return;
  }
}

TreeSave::Outcome TreeSave::Write(bool (TreeSave::*save)(), const char* subject) {
  // The images are taken before the transaction, so after a rollback they tell whether the
  // database rows changed meanwhile.
  const Image element = Snapshot(*state_.AdoElem);
  const Image status = WritesStatus() ? Snapshot(*state_.AdoBomen) : Image{};
  std::string error;
  {
    host::Transaction transaction(*state_.AdoElem);
    // Clears transaction_ however the block is left, so Store never reaches a transaction that has
    // ended.
    struct Current {
      host::Transaction*& slot;
      ~Current() { slot = nullptr; }
    } current{transaction_ = &transaction};
    try {
      // Every refusal is found before any assignment, so a refused value leaves both records as
      // they were.
      const std::string refused = FirstRefusal();
      if (!refused.empty()) {
        seams_.ui.MsgBox(refused);
        return Outcome::kTryAgain;
      }
      // A save that returns false without throwing leaves `error` empty, which later gives
      // kNotSaved and the caller's own failure message.
      if ((this->*save)()) {
        transaction.Commit();
        return Outcome::kStored;
      }
    } catch (const base::Error& failure) {
      error = failure.what();
    }
    // Nothing of this OK stays: not in the database, and not in the
    // records, which still hold what the save assigned or thought stored.
    transaction.Rollback();
  }
  const std::string not_saved =
      std::string("Opslaan van ") + subject + " is mislukt; er is niets opgeslagen.";
  bool unchanged = false;
  try {
    // Both read again, whatever the first shows.
    const bool element_unchanged = Reread(*state_.AdoElem, element);
    const bool status_unchanged = !WritesStatus() || Reread(*state_.AdoBomen, status);
    unchanged = element_unchanged && status_unchanged;
  } catch (const base::Error& failure) {
    // If rereading fails, both the save's error and the reread's error are shown, and the user
    // must open the tree again.
    seams_.ui.MsgBox(not_saved + "\r\n" + (error.empty() ? "" : error + "\r\n") + failure.what() +
                     "\r\nOpen de boom opnieuw.");
    return Outcome::kOpenAgain;
  }
  if (!unchanged) {
    seams_.ui.MsgBox(kChangedMeanwhile);
    return Outcome::kOpenAgain;
  }
  // Rows unchanged with no error: the caller reports the failure. Rows unchanged with an error: it
  // is shown and the form comes back for another try.
  if (error.empty()) return Outcome::kNotSaved;
  seams_.ui.MsgBox(not_saved + "\r\n" + error);
  return Outcome::kTryAgain;
}

bool TreeSave::WritesStatus() const {
  return state_.StartArg == kControle || state_.StartArg == kMaatregel;
}

std::string TreeSave::FirstRefusal() {
  host::RecordSet* element = Rows(*state_.AdoElem);
  // Without an element row the save itself reports that nothing was written.
  if (element == nullptr) return {};
  // The writes are listed in the order SaveStatus assigns them (element, element conditie, status
  // conditie, dates, status), so the refusal reported is the first one the save would meet.
  std::vector<std::pair<const host::RecordSet*, Entries>> writes;
  writes.emplace_back(element, ElementEntries(*element));
  if (WritesStatus()) {
    const bool inspection = state_.StartArg == kControle;
    // A new status row is still to come; its columns are known already.
    const host::RecordSet* status = state_.AdoBomen->Recordset();
    writes.emplace_back(element, ConditieElementEntries());
    if (status != nullptr) writes.emplace_back(status, ConditieStatusEntries(*element, *status));
    writes.emplace_back(element, DateEntries(inspection));
    if (status != nullptr) writes.emplace_back(status, StatusEntries(inspection));
  }
  for (const auto& [rows, entries] : writes) {
    for (const Entry& entry : entries) {
      // A species chosen by its description is stored as the table's code.
      if (entry.species && !form_.SpeciesIsFreeText()) continue;
      std::string why = Refusal(*rows, entry.column, entry.value, entry.field, seams_.locale);
      if (!why.empty()) return why;
    }
  }
  // The same-moment rule is checked only in the modes that write a status row, and only after
  // every column check has passed.
  return WritesStatus() ? SameMomentRefusal(*element) : std::string();
}

std::string TreeSave::SameMomentRefusal(const host::RecordSet& element) {
  // A tree's status rows are found by their moment to the second: a second
  // row at the moment of another would make both ambiguous.
  const bool inspection = state_.StartArg == kControle;
  const std::string& text = (inspection ? form_.txtInspectieDatum : form_.txtMaatregelDatum).Text();
  // A text CDate cannot read throws into Write's catch, which rolls back and shows the error.
  const base::DateTime moment = base::CDate(base::Variant(text), seams_.locale);
  // Both moments are compared as 14-digit stamps, so rows at the same second clash even if their
  // fractions differ.
  const std::string stamp = base::FormatDate(moment, "yyyymmddhhmmss");
  // A new row has no edited row of its own to exempt.
  const host::RecordSet* edited = state_.MakeNew ? nullptr : Rows(*state_.AdoBomen);
  if (edited != nullptr && !edited->Value(b::datum).IsNull() &&
      base::FormatDate(base::CDate(edited->Value(b::datum), seams_.locale), "yyyymmddhhmmss") ==
          stamp) {
    return {};  // today's row keeps its own moment
  }
  const std::string query =
      schema::BomenAtQuery(Number(form_.txtCode, element.Value(e::volgnr), seams_.locale), stamp);
  // Any record set from the query counts as a row at that moment; no record set means the moment
  // is free.
  if (host::RunQuery(*state_.AdoZoek, query) == nullptr) return {};
  return "Deze boom heeft al een inspectie of maatregel op " + seams_.locale.GeneralDate(moment) +
         "; kies een ander tijdstip.";
}

bool TreeSave::Fail(std::string_view message) {
  seams_.ui.MsgBox(message);
  return false;
}

// Besides checking, copies the inspector and organisation of the current mode into the run state,
// which ElementEntries then writes as mutuser.
bool TreeSave::CheckElement() {
  if (NoSelection(form_.cboWijk)) return Fail("Wijk niet bekend");
  if (NoSelection(form_.cboBuurt)) return Fail("Buurt niet bekend");
  if (Empty(form_.txtJaar.Text())) return Fail("Jaar van aanleg niet bekend");
  if (Empty(form_.txtCycleLength.Text())) return Fail("Controle periode niet bekend");
  if (NoSelection(form_.cboCycleUnit)) return Fail("Controle periode niet bekend");
  if (state_.StartArg == kControle) {
    state_.cControleur = form_.cboInspectieControleur.Text();
    state_.cOrganisatie = form_.cboInspectieOrganisatie.Text();
  } else if (state_.StartArg == kMaatregel) {
    state_.cControleur = form_.cboMaatregelControleur.Text();
    state_.cOrganisatie = form_.cboMaatregelOrganisatie.Text();
  }
  return true;
}

bool TreeSave::CheckConditie() {
  if (NoSelection(form_.cboConditie)) return Fail("Conditie niet bekend");
  if (NoSelection(form_.cboUrgentie)) return Fail("Urgentie niet bekend");
  if (NoSelection(form_.cboGevaar)) return Fail("Gevaar niet bekend");
  if (NoSelection(form_.cboRisico)) return Fail("Risico niet bekend");
  // Within a part, the k-th described box maps to kUndescribed[k]: a ticked second described box
  // with empty text gives "Overig niet ingevuld".
  for (const schema::bomen::DefectPart& part : schema::bomen::kDefectParts) {
    static_assert(std::size(schema::bomen::kCrownTexts) == std::size(kUndescribed) &&
                  std::size(schema::bomen::kTrunkTexts) == std::size(kUndescribed) &&
                  std::size(schema::bomen::kRootTexts) == std::size(kUndescribed));
    for (std::size_t k = 0; k < part.texts.size(); ++k) {
      const int number = part.texts[k];
      if (Ticked(form_.DefectBox(part.name, number)) &&
          Empty(form_.DefectTextBox(part.name, number).Text())) {
        return Fail(kUndescribed[k]);
      }
    }
  }
  return true;
}

bool TreeSave::CheckControle() {
  // The element checks run first, then the condition checks, then the mode's own; the first
  // failure stops and shows its message.
  if (!CheckElement() || !CheckConditie()) return false;
  if (NoSelection(form_.cboInspectieControleur)) return Fail("Controleur niet bekend");
  if (NoSelection(form_.cboInspectieOrganisatie)) return Fail("Organisatie niet bekend");
  return true;
}

bool TreeSave::CheckMaatregel() {
  if (!CheckElement() || !CheckConditie()) return false;
  if (NoSelection(form_.cboMaatregelControleur)) return Fail("Controleur niet bekend");
  if (NoSelection(form_.cboMaatregelOrganisatie)) return Fail("Organisatie niet bekend");
  if (Empty(form_.txtMaatregel.Text())) return Fail("Maatregel niet bekend");
  return true;
}

TreeSave::Entries TreeSave::ElementEntries(const host::RecordSet& element) const {
  const base::Locale& locale = seams_.locale;
  const dialog::FrmArvelon& f = form_;
  // The fourth member marks the species entry, which Assign hands to the form instead of the
  // column. Texts such as jaar go in as text and are converted by Refusal and the column.
  return {
      {e::wijk, SelectedData(f.cboWijk), "Wijk"},
      {e::objec, SelectedData(f.cboBuurt), "Buurt"},
      {e::locatieoms, base::Trim(f.txtLocatie.Text()), "Locatie"},
      {state_.SoortField, base::Trim(f.txtSoort.Text()), "Soort", true},
      {e::jaar, base::Trim(f.txtJaar.Text()), "Jaar van aanleg"},
      {e::cycle_length, Number(f.txtCycleLength, element.Value(e::cycle_length), locale),
       "Controle periode"},
      {e::cycle_unit, Position(f.cboCycleUnit), "Controle periode"},
      {e::kdiameter, base::Trim(f.cboKroondiameter.Text()), "Kroondiameter"},
      {e::b_omtrek, base::Trim(f.cboOmtrek.Text()), f.LblOmtrek.Caption()},
      {e::hoogte, Number(f.txtHoogte, element.Value(e::hoogte), locale), "Hoogte"},
      {e::inventid, base::Trim(f.CboInventarisatie.Text()), "Inventarisatie"},
      {e::bijzonderh, base::Trim(f.txtBijzonderheden.Text()), "Bijzonderheden"},
      {e::verplant, BoxValue(f.chkVerplantbaar), "Verplantbaar"},
      {e::mutuser, state_.cControleur, "Controleur"},
      {e::mutdatum, state_.tNow, e::mutdatum},
  };
}

TreeSave::Entries TreeSave::ConditieElementEntries() const {
  return {
      {e::conditie, base::Trim(form_.cboConditie.Text()), "Conditie"},
      {e::urgentie, Position(form_.cboUrgentie), "Urgentie"},
      {e::gevaar, Position(form_.cboGevaar), "Gevaar"},
      {e::risico, Position(form_.cboRisico), "Risico"},
  };
}

TreeSave::Entries TreeSave::ConditieStatusEntries(const host::RecordSet& element,
                                                  const host::RecordSet& status) const {
  Entries entries = {
      {b::conditie, base::Trim(form_.cboConditie.Text()), "Conditie"},
      {b::urgentie, Position(form_.cboUrgentie), "Urgentie"},
      {b::gevaar, Position(form_.cboGevaar), "Gevaar"},
      {b::risico, Position(form_.cboRisico), "Risico"},
  };
  // The frames of the parts, in their order.
  const host::Frame* frames[] = {&form_.frmKroon, &form_.frmStam, &form_.frmWortel};
  // Frames and parts are paired by index, so a part added to kDefectParts needs its frame at the
  // same place.
  static_assert(std::size(frames) == std::size(b::kDefectParts));
  for (std::size_t k = 0; k < std::size(b::kDefectParts); ++k) {
    const b::DefectPart& part = b::kDefectParts[k];
    for (int number : part.boxes) {
      const host::CheckBox& box = form_.DefectBox(part.name, number);
      // A box captioned "X" in the frame "Kroon" is named "X (kroon)" in messages.
      const std::string field = box.Caption() + " (" + base::LCase(frames[k]->Caption()) + ")";
      entries.push_back({b::Defect(part.name, number), BoxValue(box), field});
      // Only the box numbers listed in part.texts have a description column to write.
      if (std::find(part.texts.begin(), part.texts.end(), number) != part.texts.end()) {
        entries.push_back({b::DefectText(part.name, number),
                           base::Trim(form_.DefectTextBox(part.name, number).Text()), field});
      }
    }
  }
  // The code is read like any number box, against the stored volgnr.
  entries.push_back(
      {b::code, Number(form_.txtCode, element.Value(e::volgnr), seams_.locale), "Code"});
  // A changed row keeps its own further-investigation data; a table made by
  // another program may lack some of those columns.
  if (state_.MakeNew) {
    for (const Unedited& column : kUnedited) {
      if (!HasField(status, column.column)) continue;
      entries.push_back({column.column,
                         column.number ? base::Variant(std::int16_t{0}) : base::Variant(""),
                         column.column});
    }
  }
  return entries;
}

TreeSave::Entries TreeSave::DateEntries(bool inspection) const {
  const std::string& date = (inspection ? form_.txtInspectieDatum : form_.txtMaatregelDatum).Text();
  const char* field = inspection ? "Inspectiedatum" : "Maatregeldatum";
  // The date text goes to both the mode's own last-date column and laststatus.
  return {{inspection ? e::lastcontr : e::lastmaatr, date, field}, {e::laststatus, date, field}};
}

TreeSave::Entries TreeSave::StatusEntries(bool inspection) const {
  const dialog::FrmArvelon& f = form_;
  // Each kind blanks the other kind's columns: an inspection clears maatr, and a measure clears
  // aanbev and oorzaak.
  if (inspection) {
    return {
        {b::type, "C", b::type},
        {b::datum, f.txtInspectieDatum.Text(), "Inspectiedatum"},
        {b::controleur, f.cboInspectieControleur.Text(), "Controleur"},
        {b::ctype, f.cboInspectieOrganisatie.Text(), "Organisatie"},
        {b::aanbev, base::Trim(f.cboAanbeveling.Text()), "Aanbeveling"},
        {b::oorzaak, base::Trim(f.txtOorzaak.Text()), "Oorzaak"},
        {b::maatr, "", b::maatr},
    };
  }
  return {
      {b::type, "M", b::type},
      {b::datum, f.txtMaatregelDatum.Text(), "Maatregeldatum"},
      {b::controleur, f.cboMaatregelControleur.Text(), "Controleur"},
      {b::ctype, f.cboMaatregelOrganisatie.Text(), "Organisatie"},
      {b::aanbev, "", b::aanbev},
      {b::oorzaak, "", b::oorzaak},
      {b::maatr, base::Trim(f.txtMaatregel.Text()), "Maatregel"},
  };
}

void TreeSave::Assign(host::RecordSet& rows, const Entries& entries) {
  for (const Entry& entry : entries) {
    if (entry.species) {
      // The species value is handed to the form's SetSoort instead of being assigned to a column;
      // ElementEntries supplies it as a string.
      form_.SetSoort(*entry.value.As<std::string>());
    } else {
      rows.Assign(entry.column, entry.value);
    }
  }
}

void TreeSave::Store(host::RecordSet& rows) {
  // The record sources share one connection per file, so this one
  // transaction holds the writes of both rows. It begins only now: a
  // message shown before (the species lookup's) must not keep the file
  // locked while it waits for the user.
  transaction_->Begin();
  rows.Update();
}

bool TreeSave::SaveElement() {
  host::RecordSet* element = Rows(*state_.AdoElem);
  // Without an element row, the save returns false and Write rolls back.
  if (element == nullptr) return false;
  Assign(*element, ElementEntries(*element));
  Store(*element);
  return true;
}

// Only assigns; SaveStatus stores the element and the status row after the date and status entries
// are added.
bool TreeSave::SaveConditie() {
  host::RecordSet* element = Rows(*state_.AdoElem);
  if (element == nullptr) return false;
  Assign(*element, ConditieElementEntries());
  host::RecordSet* status = Rows(*state_.AdoBomen);
  if (status == nullptr) return false;
  Assign(*status, ConditieStatusEntries(*element, *status));
  return true;
}

bool TreeSave::SaveControle() {
  return SaveStatus(true);
}

bool TreeSave::SaveMaatregel() {
  return SaveStatus(false);
}

bool TreeSave::SaveStatus(bool inspection) {
  if (state_.MakeNew) {
    host::RecordSet* rows = state_.AdoBomen->Recordset();
    if (rows == nullptr) return false;
    // The row is added before SaveElement, so the status assignments that follow go to this new
    // row.
    rows->AddNew();
  }
  // SaveElement already stores the element row once; it is stored again below, after the condition
  // and date entries are assigned.
  if (!SaveElement() || !SaveConditie()) return false;
  host::RecordSet* element = Rows(*state_.AdoElem);
  if (element == nullptr) return false;
  Assign(*element, DateEntries(inspection));
  host::RecordSet* status = Rows(*state_.AdoBomen);
  if (status == nullptr) return false;
  Assign(*status, StatusEntries(inspection));
  Store(*element);
  Store(*status);
  return true;
}

TreeSave::Image TreeSave::Snapshot(host::DataControl& source) const {
  Image image;
  const host::RecordSet* rows = Rows(source);
  if (rows == nullptr) return image;
  // An image without a row has present false and no fields; otherwise it holds every field name
  // and value in the record set's order.
  image.present = true;
  for (const std::string& name : rows->FieldNames())
    image.fields.emplace_back(name, rows->Value(name));
  return image;
}

bool TreeSave::Reread(host::DataControl& source, const Image& before) {
  // When there is no record set now, the row counts as unchanged only if there was none before
  // either.
  if (source.Recordset() == nullptr) return !before.present;
  // Refresh reads the row from the database again, so the comparison sees another program's writes
  // and not the rolled-back assignments.
  source.Refresh();
  return Snapshot(source) == before;
}

}  // namespace arv::save
