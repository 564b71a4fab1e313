// OK of the tree record dialog: the checks of the mode's entries, then the
// writes of the picked tree's element row and, for an inspection or a
// measure, of its status row. One OK stores all of it or nothing: every
// value is checked against its column before the first write, the writes go
// in one transaction, and a row that another program changed since the
// dialog loaded it is not overwritten.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/base/variant.h"
#include "src/dialog/frm_arvelon.h"
#include "src/host/records.h"
#include "src/startup/run_state.h"
#include "src/startup/startup.h"

namespace arv::save {

class TreeSave {
 public:
  TreeSave(dialog::FrmArvelon& form, startup::RunState& state, const startup::Seams& seams);

  // The click of the dialog's OK button.
  void cmdOK_Click();

  // The checks of the entries; each shows its first failure and returns
  // false. CheckElement takes over the inspector and organisation of an
  // inspection or a measure into cControleur / cOrganisatie.
  bool CheckElement();
  bool CheckConditie();
  bool CheckControle();
  bool CheckMaatregel();

  // The writes through the records the preparation left current; false when
  // a row to write is missing. They raise the database's errors; OK runs
  // them inside one transaction.
  bool SaveElement();
  bool SaveConditie();
  bool SaveControle();
  bool SaveMaatregel();

 private:
  // One value for a column, with the name the user knows the field by.
  struct Entry {
    std::string column;
    base::Variant value;
    std::string field;
    bool species = false;  // goes through SetSoort
  };
  using Entries = std::vector<Entry>;
  // The values of a record as read, to tell whether it changed.
  struct Image {
    bool present = false;
    std::vector<std::pair<std::string, base::Variant>> fields;
    bool operator==(const Image&) const = default;
  };
  enum class Outcome {
    kStored,
    kNotSaved,   // a row to write was missing: the mode's failure message
    kTryAgain,   // nothing stored, the user has been told why: the dialog comes back
    kOpenAgain,  // nothing stored, and the records no longer match the dialog
  };

  bool Fail(std::string_view message);
  // Checks, then saves; shows the dialog again where the user can go on.
  void CheckAndSave(bool checked, bool (TreeSave::*save)(), const char* failed,
                    const char* subject);
  Outcome Write(bool (TreeSave::*save)(), const char* subject);
  // The first value a column would refuse, as the user's message.
  std::string FirstRefusal();
  std::string SameMomentRefusal(const host::RecordSet& element);
  bool SaveStatus(bool inspection);

  // The values of the writes, in the order they are assigned.
  Entries ElementEntries(const host::RecordSet& element) const;
  Entries ConditieElementEntries() const;
  Entries ConditieStatusEntries(const host::RecordSet& element,
                                const host::RecordSet& status) const;
  Entries DateEntries(bool inspection) const;
  Entries StatusEntries(bool inspection) const;

  void Assign(host::RecordSet& rows, const Entries& entries);
  // Stores a row; the first store of an OK begins the transaction.
  void Store(host::RecordSet& rows);
  // After a failed save: the records read again as the dialog loaded them;
  // false when another program changed them meanwhile.
  bool Reread(host::DataControl& source, const Image& before);
  Image Snapshot(host::DataControl& source) const;
  bool WritesStatus() const;

  dialog::FrmArvelon& form_;
  startup::RunState& state_;
  startup::Seams seams_;
  // The transaction of the OK being stored, while Write runs.
  host::Transaction* transaction_ = nullptr;
};

}  // namespace arv::save
