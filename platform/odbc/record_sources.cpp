#include "platform/odbc/record_sources.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/dialect/connection_text.h"
#include "platform/odbc/api.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/record_set.h"
#include "platform/snapshot/data_control.h"
#include "src/base/error.h"

namespace arv::odbc {

namespace {

bool IsSqliteFile(const std::string& path) {
  // SQLite's own header: an empty file, or any other, is no database.
  static constexpr char kHeader[] = "SQLite format 3";
  std::ifstream in(Utf8Path(path), std::ios::binary);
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
      connection = std::make_shared<Connection>(environment, text, Shown(text), locale,
                                                options.busy_timeout);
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
    const std::u8string canonical = std::filesystem::weakly_canonical(Utf8Path(file), ec).u8string();
    std::string key = ec ? file : std::string(canonical.begin(), canonical.end());
    key = "file:" + key;
    if (auto existing = open[key].lock()) return existing;
    // The driver takes the path to the next ';' and would keep braces.
    const std::string driver_file = DriverSidePath(file);
    if (driver_file.find(';') != std::string::npos || driver_file.starts_with("{")) {
      throw base::Error("Cannot name " + file +
                        " to the SQLite ODBC driver: a ';' or a leading '{' cuts its path short");
    }
    const std::string sqlite_text =
        "Driver={" + options.sqlite_driver + "};Database=" + driver_file +
        ";NoCreat=1;Timeout=" + std::to_string(options.busy_timeout.count()) + ";";
    auto connection =
        std::make_shared<Connection>(environment, sqlite_text, file, locale, options.busy_timeout);
    open[key] = connection;
    return connection;
  }
};

RecordSources::RecordSources(const base::Locale& locale, Options options)
    : registry_(std::make_shared<Registry>()) {
  registry_->locale = locale;
  registry_->options = std::move(options);
  registry_->environment = std::make_shared<Environment>();
}

RecordSources::~RecordSources() = default;

std::unique_ptr<host::DataControl> RecordSources::CreateDataControl(std::string_view name) {
  return std::make_unique<snapshot::DataControl<Connection, OdbcRecordSet>>(
      std::string(name),
      [registry = registry_](const std::string& text) { return registry->Get(text); });
}

}  // namespace arv::odbc
