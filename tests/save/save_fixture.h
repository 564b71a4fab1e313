// OK of the tree record dialog through whole calls: the server on the real
// installation with a symbol for each tree, the user's actions through the
// event runner, the rows read back with plain SQL, the container's bytes,
// and record sources that fail a chosen store.
#pragma once

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "src/base/error.h"
#include "tests/automation/server_fixture.h"

namespace arv::save::testing {

using fixtures::Strings;

// A row as plain SQL reads it: each column as "type:value" ("null" for NULL).
using Row = std::map<std::string, std::string>;

inline std::vector<Row> Select(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(handle);
    throw std::runtime_error("cannot open " + db.string());
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(handle);
    sqlite3_close(handle);
    throw std::runtime_error(message + " in: " + sql);
  }
  std::vector<Row> rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    Row row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      std::string cell;
      switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER:
          cell = "integer:" + std::to_string(sqlite3_column_int64(st, i));
          break;
        case SQLITE_FLOAT: {
          std::ostringstream out;
          out.precision(17);
          out << sqlite3_column_double(st, i);
          cell = "real:" + out.str();
          break;
        }
        case SQLITE_NULL:
          cell = "null";
          break;
        default:
          cell = "text:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
      }
      row[sqlite3_column_name(st, i)] = cell;
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  sqlite3_close(handle);
  return rows;
}

// The columns whose value differs, with the value in `after`.
inline Row Changed(const Row& before, const Row& after) {
  Row changed;
  for (const auto& [column, value] : after) {
    const auto old = before.find(column);
    if (old == before.end() || old->second != value) changed[column] = value;
  }
  return changed;
}

// Record sources whose record sets fail the next store through the data
// control named in `fail_update_of`, as a full disk or a lost connection
// would, before anything of that store reaches the file.
class FailingSources : public host::RecordSourceFactory {
 public:
  explicit FailingSources(host::RecordSourceFactory& real) : real_(real) {}
  std::unique_ptr<host::DataControl> CreateDataControl(std::string_view name) override;

  std::string fail_update_of;
  // The failure is a fault of the program rather than the database's error.
  bool program_fault = false;

 private:
  class Control;
  class Records;
  host::RecordSourceFactory& real_;
};

class FailingSources::Records : public host::RecordSet {
 public:
  Records(FailingSources& sources, std::string name) : sources_(sources), name_(std::move(name)) {}
  host::RecordSet* inner = nullptr;

  long RecordCount() const override { return inner->RecordCount(); }
  bool IsEOF() const override { return inner->IsEOF(); }
  void MoveNext() override { inner->MoveNext(); }
  std::vector<std::string> FieldNames() const override { return inner->FieldNames(); }
  base::Variant Value(std::string_view field) const override { return inner->Value(field); }
  int Type(std::string_view field) const override { return inner->Type(field); }
  host::FieldSize DefinedSize(std::string_view field) const override {
    return inner->DefinedSize(field);
  }
  void Assign(std::string_view field, const base::Variant& value) override {
    inner->Assign(field, value);
  }
  void AddNew() override { inner->AddNew(); }
  void Update() override {
    if (sources_.fail_update_of == name_) {
      sources_.fail_update_of.clear();
      if (sources_.program_fault) throw std::logic_error("a fault of the program");
      throw base::Error("disk I/O error");
    }
    inner->Update();
  }
  int State() const override { return inner->State(); }
  void Close() override { inner->Close(); }

 private:
  FailingSources& sources_;
  std::string name_;
};

class FailingSources::Control : public host::DataControl {
 public:
  Control(FailingSources& sources, std::string_view name, std::unique_ptr<host::DataControl> inner)
      : inner_(std::move(inner)), records_(sources, std::string(name)) {}

  void SetConnectionString(std::string text) override {
    inner_->SetConnectionString(std::move(text));
  }
  const std::string& ConnectionString() const override { return inner_->ConnectionString(); }
  void SetRecordSource(std::string sql) override { inner_->SetRecordSource(std::move(sql)); }
  const std::string& RecordSource() const override { return inner_->RecordSource(); }
  void Refresh() override { inner_->Refresh(); }
  host::RecordSet* Recordset() override {
    records_.inner = inner_->Recordset();
    return records_.inner == nullptr ? nullptr : &records_;
  }
  void BeginTrans() override { inner_->BeginTrans(); }
  void CommitTrans() override { inner_->CommitTrans(); }
  void RollbackTrans() override { inner_->RollbackTrans(); }

 private:
  std::unique_ptr<host::DataControl> inner_;
  Records records_;
};

inline std::unique_ptr<host::DataControl> FailingSources::CreateDataControl(std::string_view name) {
  return std::make_unique<Control>(*this, name, real_.CreateDataControl(name));
}

class SaveFixture : public fixtures::ServerFixture {
 protected:
  SaveFixture() {
    for (const char* handle : {"30", "31", "32"}) doc().AddInsert(handle, "BOOM", "Bomen");
  }

  dialog::FrmArvelon& dialog() { return server().frmArvelon(); }
  host::Control& Control(std::string_view name) {
    host::Control* control = dialog().Find(name);
    if (control == nullptr) throw std::logic_error("no control " + std::string(name));
    return *control;
  }

  // The user's actions; each must run without an error.
  void Type(std::string_view control, std::string text) {
    EXPECT_TRUE(server().Events().Type(Control(control), std::move(text))) << control;
  }
  void Pick(std::string_view control, int index) {
    EXPECT_TRUE(server().Events().Pick(Control(control), index)) << control;
  }
  void Check(std::string_view control, int value) {
    EXPECT_TRUE(server().Events().Check(Control(control), value)) << control;
  }
  // OK, with the log of what it did alone.
  void OK() {
    ui_.log.clear();
    EXPECT_TRUE(server().Events().Click(dialog().cmdOK));
  }

  // What the user entered: every input's text, selection and state.
  std::vector<std::string> Entries() {
    std::vector<std::string> entries;
    for (const auto& control : dialog().Controls()) {
      const std::string& name = control->Name();
      if (const auto* box = dynamic_cast<const host::TextBox*>(control.get())) {
        entries.push_back(name + "=" + box->Text());
      } else if (const auto* combo = dynamic_cast<const host::ComboBox*>(control.get())) {
        entries.push_back(name + "=" + combo->Text() + "#" + std::to_string(combo->ListIndex()));
      } else if (const auto* check = dynamic_cast<const host::CheckBox*>(control.get())) {
        entries.push_back(name + "=" + std::to_string(check->Value()));
      }
    }
    return entries;
  }

  std::vector<Row> Rows(const std::string& sql) { return Select(install_.Container(), sql); }
  Row Tree(const std::string& handle) {
    return OneRow("select * from elem where handle = '" + handle + "'");
  }
  Row OneRow(const std::string& sql) {
    std::vector<Row> rows = Rows(sql);
    EXPECT_EQ(rows.size(), 1u) << sql;
    return rows.empty() ? Row{} : rows.front();
  }
  std::string Bytes() {
    std::ifstream in(install_.Container(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// A save whose record sources can be made to fail.
class FailingSaveFixture : public SaveFixture {
 protected:
  FailingSaveFixture() {
    records_ = test_support::MakeRecordSources(test_support::AdapterOfThisRun(), *locale_);
    failing_ = std::make_unique<FailingSources>(*records_);
    server_ = std::make_unique<automation::Server>(
        automation::ServerSeams{cad_, settings_, ui_, process_, *failing_, *locale_});
  }
  ~FailingSaveFixture() override { server_.reset(); }

  std::unique_ptr<FailingSources> failing_;
};

}  // namespace arv::save::testing
