// The preparations of the three editing modes: fetch the tree's element row
// and its latest status row, decide whether OK adds a new inspection or
// measure or changes today's, fill and load the dialog, highlight the tree.
#include "src/base/error.h"
#include "src/base/variant.h"
#include "src/dialog/frm_arvelon.h"
#include "src/schema/tables.h"
#include "src/startup/planning.h"

namespace arv::dialog {

using host::Rows;

// Runs the element query for the selected handle, Kaart and element filter on AdoElem. A non-null
// result means the element row was found. Otherwise the user sees a message and the caller stops
// its preparation.
bool FrmArvelon::FetchElement() {
  if (host::RunQuery(*state_.AdoElem, schema::ElementQuery(state_.SelHandle, state_.Kaart,
                                                           state_.ElemFilter)) != nullptr) {
    return true;
  }
  seams_.ui.MsgBox("object niet gevonden in tabel 'elem'");
  return false;
}

// Reads the element's laststatus and runs the status query for its volgnr at that moment, written
// as 14 digits, year first. A null laststatus passes an empty moment instead. This dereferences
// AdoElem's recordset, so it relies on FetchElement having succeeded.
void FrmArvelon::FetchStatus() {
  const host::RecordSet& element = *state_.AdoElem->Recordset();
  const base::Variant laststatus = element.Value(schema::elem::laststatus);
  const std::string moment =
      laststatus.IsNull()
          ? std::string()
          : base::FormatDate(base::CDate(laststatus, seams_.locale), "yyyymmddhhmmss");
  host::RunQuery(*state_.AdoBomen,
                 schema::BomenAtQuery(element.Value(schema::elem::volgnr), moment));
}

// Compares only the day part of the status row's datum with tNow, so the time of day does not
// count. A missing row, or a null type or datum, gives false.
bool FrmArvelon::StatusIsToday(const char* type) const {
  const host::RecordSet* status = Rows(*state_.AdoBomen);
  if (status == nullptr) return false;
  const base::Variant kind = status->Value(schema::bomen::type);
  const base::Variant datum = status->Value(schema::bomen::datum);
  if (kind.IsNull() || datum.IsNull()) return false;
  return base::CStr(kind, seams_.locale) == type &&
         base::FormatDate(base::CDate(datum, seams_.locale), "yyyymmdd") ==
             base::FormatDate(state_.tNow, "yyyymmdd");
}

// Fills the pick lists and loads the tree before resolving the handle. A handle missing from the
// drawing throws base::Error and leaves SelEntity unchanged. Otherwise the method returns true.
bool FrmArvelon::Finish() {
  FillPickLists();
  LoadBoom();
  auto entity = state_.Acaddoc->HandleToObject(state_.SelHandle);
  if (!entity) {
    throw base::Error("Geen object met handle '" + state_.SelHandle + "' in de tekening");
  }
  state_.SelEntity = std::move(entity);
  state_.SelEntity->Highlight(true);
  return true;
}

bool FrmArvelon::PrepareEigenschappen() {
  if (!FetchElement()) return false;
  FetchStatus();
  return Finish();
}

// Decides MakeNew from the latest status row. No row creates a new inspection. Today's "C" row is
// changed only after the user agrees, and tNow takes that row's datum. Any other row leads to a
// check of the planned date.
bool FrmArvelon::PrepareControle() {
  if (!FetchElement()) return false;
  FetchStatus();
  host::RecordSet* status = Rows(*state_.AdoBomen);
  if (status == nullptr) {
    state_.MakeNew = true;
  } else if (StatusIsToday("C")) {
    if (!seams_.ui.AskYesNo("Er is vandaag al een controle ingevoerd, wilt u deze wijzigen?")) {
      return false;
    }
    state_.MakeNew = false;
    state_.tNow = base::CDate(status->Value(schema::bomen::datum), seams_.locale);
  } else {
    const host::RecordSet& element = *state_.AdoElem->Recordset();
    const std::optional<base::DateTime> next = startup::NextControleDate(
        base::CInt(element.Value(schema::elem::cycle_length), seams_.locale),
        base::CInt(element.Value(schema::elem::cycle_unit), seams_.locale),
        base::CDate(element.Value(schema::elem::lastcontr), seams_.locale), seams_.ui);
    // The question is asked only when a planned date exists and lies after tNow. No date, or a
    // date not after now, creates a new inspection without asking.
    if (next && *next > state_.tNow &&
        !seams_.ui.AskYesNo("De volgende controle voor deze boom is gepland op " +
                            seams_.locale.GeneralDate(*next) +
                            ".\r\nWilt u toch een controle aanmaken?")) {
      return false;
    }
    state_.MakeNew = true;
  }
  return Finish();
}

// Needs a status row of any type, otherwise the measure is refused. Today's "M" row is changed
// after the user agrees, with tNow set to its datum. Anything else creates a new measure.
bool FrmArvelon::PrepareMaatregel() {
  if (!FetchElement()) return false;
  FetchStatus();
  host::RecordSet* status = Rows(*state_.AdoBomen);
  if (status == nullptr) {
    seams_.ui.MsgBox("Nog geen controle aanwezig");
    return false;
  }
  if (StatusIsToday("M")) {
    if (!seams_.ui.AskYesNo("Er is vandaag al een maatregel ingevoerd, wilt u deze wijzigen?")) {
      return false;
    }
    state_.MakeNew = false;
    state_.tNow = base::CDate(status->Value(schema::bomen::datum), seams_.locale);
  } else {
    state_.MakeNew = true;
  }
  return Finish();
}

}  // namespace arv::dialog
