#include "tests/platform/odbc/adapters.h"

#include <cstdlib>
#include <string_view>

#include "platform/odbc/record_sources.h"
#include "platform/sqlite/record_sources.h"

namespace arv::test_support {

std::unique_ptr<host::RecordSourceFactory> MakeRecordSources(Adapter adapter,
                                                             const base::Locale& locale) {
  if (adapter == Adapter::kSqlite) return std::make_unique<sqlite::RecordSources>(locale);
  odbc::Options options;
  options.sqlite_driver = ARV_SQLITE_ODBC_DRIVER;
  return std::make_unique<odbc::RecordSources>(locale, options);
}

std::string Name(Adapter adapter) {
  return adapter == Adapter::kSqlite ? "Sqlite" : "Odbc";
}

Adapter AdapterOfThisRun() {
  const char* chosen = std::getenv("ARV_RECORD_SOURCES");
  return chosen != nullptr && std::string_view(chosen) == "odbc" ? Adapter::kOdbc
                                                                 : Adapter::kSqlite;
}

}  // namespace arv::test_support
