#include "platform/odbc/record_sources.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/dialect/connection_text.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/record_set.h"
#include "src/base/error.h"

namespace arv::odbc {

namespace {

bool IsSqliteFile(const std::string& path) {
  // SQLite's own header: an empty file, or any other, is no database.
  static constexpr char kHeader[] = "SQLite format 3";
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  char head[sizeof kHeader] = {};
  return in.read(head, sizeof head) &&
         std::string_view(head, sizeof head) == std::string_view(kHeader, sizeof kHeader);
}

}  // namespace

struct RecordSources::Registry {
  base::Locale locale;
  Options options;
  std::shared_ptr<Environment> environment;
  // By connection text, and for an SQLite file by its canonical path, so
  // two texts naming one file share one connection.
  std::map<std::string, std::weak_ptr<Connection>> open;

  std::shared_ptr<Connection> Get(const std::string& text) {
    if (auto existing = open[text].lock()) return existing;
    std::shared_ptr<Connection> connection;
    try {
      connection = std::make_shared<Connection>(environment, text, Shown(text), locale);
    } catch (const ConnectError& e) {
      if (!e.NoDriver()) throw;
      connection = SqliteFile(text, e);
    }
    open[text] = connection;
    return connection;
  }

  // What messages call the database of a text: its SourceDB.
  static std::string Shown(const std::string& text) {
    try {
      return dialect::ParseConnectionText(text).source_db;
    } catch (const base::Error&) {
      return "\"" + text + "\"";
    }
  }

  // The SQLite ODBC driver on the file the text names, which must exist and
  // be an SQLite database: the driver is told never to create one too.
  std::shared_ptr<Connection> SqliteFile(const std::string& text, const ConnectError& missing) {
    const dialect::ConnectionTarget target = dialect::ParseConnectionText(text);
    const std::string& file = target.database_file;
    if (!IsSqliteFile(file)) {
      throw base::Error(missing.what() + std::string(" (and ") + file +
                        " is no SQLite database that another driver could open)");
    }
    std::error_code ec;
    std::string key = std::filesystem::weakly_canonical(file, ec).string();
    if (ec) key = file;
    key = "file:" + key;
    if (auto existing = open[key].lock()) return existing;
    // The driver takes the path to the next ';' and would keep braces.
    if (file.find(';') != std::string::npos || file.starts_with("{")) {
      throw base::Error("Cannot name " + file +
                        " to the SQLite ODBC driver: a ';' or a leading '{' cuts its path short");
    }
    const std::string sqlite_text =
        "Driver={" + options.sqlite_driver + "};Database=" + file +
        ";NoCreat=1;Timeout=" + std::to_string(options.busy_timeout.count()) + ";";
    auto connection = std::make_shared<Connection>(environment, sqlite_text, file, locale);
    open[key] = connection;
    return connection;
  }
};

namespace {

class OdbcDataControl : public host::DataControl {
 public:
  OdbcDataControl(std::string name, std::shared_ptr<RecordSources::Registry> registry)
      : name_(std::move(name)), registry_(std::move(registry)) {}

  void SetConnectionString(std::string text) override { connection_text_ = std::move(text); }
  const std::string& ConnectionString() const override { return connection_text_; }
  void SetRecordSource(std::string sql) override { query_ = std::move(sql); }
  const std::string& RecordSource() const override { return query_; }

  void Refresh() override {
    if (query_.empty()) throw base::Error(name_ + ": no query to run");
    std::shared_ptr<Connection> connection = Connect();
    if (!records_) records_ = std::make_unique<OdbcRecordSet>();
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
      connection_ = registry_->Get(connection_text_);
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
  std::unique_ptr<OdbcRecordSet> records_;
};

}  // namespace

RecordSources::RecordSources(const base::Locale& locale, Options options)
    : registry_(std::make_shared<Registry>()) {
  registry_->locale = locale;
  registry_->options = std::move(options);
  registry_->environment = std::make_shared<Environment>();
}

RecordSources::~RecordSources() = default;

std::unique_ptr<host::DataControl> RecordSources::CreateDataControl(std::string_view name) {
  return std::make_unique<OdbcDataControl>(std::string(name), registry_);
}

}  // namespace arv::odbc
