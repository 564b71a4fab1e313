/*
 * Creates the data controls for SQLite files and lets every data control whose connection text
 * names one database file share one Connection. The registry is shared by the factory and by each
 * control's connection lambda, so it outlives the factory while controls remain. It holds only
 * weak pointers, so a connection closes once no control uses it.
 */
#include "platform/sqlite/record_sources.h"

#include <filesystem>
#include <system_error>

#include "platform/dialect/connection_text.h"
#include "platform/snapshot/data_control.h"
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
    // A path that cannot be made canonical is keyed by its text as given.
    if (ec) key = file;
    // operator[] adds an empty entry for a new key, and an expired entry locks to null; either way
    // a new connection is made and replaces it below.
    if (auto existing = open[key].lock()) return existing;
    auto connection = std::make_shared<Connection>(file, locale, busy_timeout);
    open[key] = connection;
    return connection;
  }
};

RecordSources::RecordSources(const base::Locale& locale) : registry_(std::make_shared<Registry>()) {
  registry_->locale = locale;
}

RecordSources::~RecordSources() = default;

std::unique_ptr<host::DataControl> RecordSources::CreateDataControl(std::string_view name) {
  return std::make_unique<snapshot::DataControl<Connection, SnapshotRecordSet>>(
      std::string(name), [registry = registry_](const std::string& text) {
        return registry->Get(dialect::ParseConnectionText(text).database_file);
      });
}

void RecordSources::SetBusyTimeout(std::chrono::milliseconds timeout) {
  registry_->busy_timeout = timeout;
  // Expired entries stay in the map and are skipped here.
  for (auto& [path, weak] : registry_->open) {
    if (auto connection = weak.lock()) connection->SetBusyTimeout(timeout);
  }
}

}  // namespace arv::sqlite
