/*
 * Gives data controls that only store their connection string and record source as text. Refresh
 * and the transaction calls throw base::Error through NoDriver, and Recordset returns null.
 */
#include "app/win/no_database.h"

#include "src/base/error.h"

namespace arv::win_server {

namespace {

[[noreturn]] void NoDriver() {
  throw base::Error("Er is geen databasestuurprogramma in deze versie van AcadArvelon");
}

class NoDatabaseControl : public host::DataControl {
 public:
  void SetConnectionString(std::string text) override { connection_ = std::move(text); }
  const std::string& ConnectionString() const override { return connection_; }
  void SetRecordSource(std::string sql) override { query_ = std::move(sql); }
  const std::string& RecordSource() const override { return query_; }
  void Refresh() override { NoDriver(); }
  host::RecordSet* Recordset() override { return nullptr; }
  void BeginTrans() override { NoDriver(); }
  void CommitTrans() override { NoDriver(); }
  void RollbackTrans() override { NoDriver(); }

 private:
  std::string connection_;
  std::string query_;
};

}  // namespace

// The name is ignored; each call returns a new control with empty texts.
std::unique_ptr<host::DataControl> NoDatabase::CreateDataControl(std::string_view) {
  return std::make_unique<NoDatabaseControl>();
}

}  // namespace arv::win_server
