/*
 * Builds the record-source factory for one adapter: the SQLite adapter's own when the build has
 * it, otherwise the ODBC adapter pointed at the SQLite ODBC driver. An optional busy timeout
 * applies to either. The file also names adapters and picks the adapter of a run from
 * ARV_RECORD_SOURCES.
 */
#include "tests/platform/odbc/adapters.h"

#include <cstdlib>
#include <string_view>

#include "platform/odbc/record_sources.h"
#ifdef ARV_WITH_SQLITE_ADAPTER
#include "platform/sqlite/record_sources.h"
#endif

namespace arv::test_support {

std::unique_ptr<host::RecordSourceFactory> MakeRecordSources(
    [[maybe_unused]] Adapter adapter, const base::Locale& locale,
    std::optional<std::chrono::milliseconds> busy_timeout) {
#ifdef ARV_WITH_SQLITE_ADAPTER
  if (adapter == Adapter::kSqlite) {
    auto sources = std::make_unique<sqlite::RecordSources>(locale);
    if (busy_timeout) sources->SetBusyTimeout(*busy_timeout);
    return sources;
  }
#endif
  // Reached for kOdbc, and for any value of adapter when the SQLite adapter is not built, which is
  // why the parameter is marked [[maybe_unused]].
  odbc::Options options;
  options.sqlite_driver = ARV_SQLITE_ODBC_DRIVER;
  if (busy_timeout) options.busy_timeout = *busy_timeout;
  return std::make_unique<odbc::RecordSources>(locale, options);
}

std::string Name(Adapter adapter) {
  return adapter == Adapter::kSqlite ? "Sqlite" : "Odbc";
}

Adapter AdapterOfThisRun() {
  const char* chosen = std::getenv("ARV_RECORD_SOURCES");
  // Only the exact value "odbc" selects ODBC; an unset or any other value gives SQLite.
  return chosen != nullptr && std::string_view(chosen) == "odbc" ? Adapter::kOdbc
                                                                 : Adapter::kSqlite;
}

}  // namespace arv::test_support
