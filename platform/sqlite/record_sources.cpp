#include "platform/sqlite/record_sources.h"

#include <filesystem>
#include <system_error>

#include "platform/dialect/connection_text.h"
#include "platform/sqlite/connection.h"
#include "platform/sqlite/record_set.h"
#include "src/base/error.h"

namespace arv::sqlite {

struct RecordSources::Registry {
  base::Locale locale;
  std::chrono::milliseconds busy_timeout = kDefaultBusyTimeout;
  // By the database file's canonical path: two texts naming one file must
  // not get two connections, which would lock each other out.
  std::map<std::string, std::weak_ptr<Connection>> open;

  std::shared_ptr<Connection> Get(const std::string& file) {
    std::error_code ec;
    std::string key = std::filesystem::weakly_canonical(file, ec).string();
    if (ec) key = file;
    if (auto existing = open[key].lock()) return existing;
    auto connection = std::make_shared<Connection>(file, locale, busy_timeout);
    open[key] = connection;
    return connection;
  }
};

namespace {

class SqliteDataControl : public host::DataControl {
 public:
  SqliteDataControl(std::string name, std::shared_ptr<RecordSources::Registry> registry)
      : name_(std::move(name)), registry_(std::move(registry)) {}

  void SetConnectionString(std::string text) override { connection_text_ = std::move(text); }
  const std::string& ConnectionString() const override { return connection_text_; }
  void SetRecordSource(std::string sql) override { query_ = std::move(sql); }
  const std::string& RecordSource() const override { return query_; }

  void Refresh() override {
    if (query_.empty()) throw base::Error(name_ + ": no query to run");
    std::shared_ptr<Connection> connection = Connect();
    if (!records_) records_ = std::make_unique<SnapshotRecordSet>();
    records_->Load(std::move(connection), query_);
  }

  host::RecordSet* Recordset() override { return records_.get(); }

  void BeginTrans() override { Connect()->Begin(); }
  void CommitTrans() override { Connect()->Commit(); }
  void RollbackTrans() override { Connect()->Rollback(); }

 private:
  std::shared_ptr<Connection> Connect() {
    if (connection_text_.empty()) throw base::Error(name_ + ": no connection text set");
    if (!connection_ || connected_text_ != connection_text_) {
      connection_.reset();
      const dialect::ConnectionTarget target = dialect::ParseConnectionText(connection_text_);
      connection_ = registry_->Get(target.database_file);
      connected_text_ = connection_text_;
    }
    return connection_;
  }

  std::string name_;
  std::shared_ptr<RecordSources::Registry> registry_;
  std::string connection_text_;
  std::string connected_text_;
  std::shared_ptr<Connection> connection_;
  std::string query_;
  std::unique_ptr<SnapshotRecordSet> records_;
};

}  // namespace

RecordSources::RecordSources(const base::Locale& locale) : registry_(std::make_shared<Registry>()) {
  registry_->locale = locale;
}

RecordSources::~RecordSources() = default;

std::unique_ptr<host::DataControl> RecordSources::CreateDataControl(std::string_view name) {
  return std::make_unique<SqliteDataControl>(std::string(name), registry_);
}

void RecordSources::SetBusyTimeout(std::chrono::milliseconds timeout) {
  registry_->busy_timeout = timeout;
  for (auto& [path, weak] : registry_->open) {
    if (auto connection = weak.lock()) connection->SetBusyTimeout(timeout);
  }
}

}  // namespace arv::sqlite
