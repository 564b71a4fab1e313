// The two record-source adapters, for tests that run the same behaviours on
// both: the SQLite adapter, and the ODBC adapter over the SQLite ODBC driver
// (named by its library's path, so nothing is registered with the system).
// Where SQLite itself is not built (Windows), only the ODBC adapter.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "src/base/locale.h"
#include "src/host/records.h"

namespace arv::test_support {

enum class Adapter { kSqlite, kOdbc };

// The adapters this build has.
inline constexpr Adapter kAdapters[] = {
#ifdef ARV_WITH_SQLITE_ADAPTER
    Adapter::kSqlite,
#endif
    Adapter::kOdbc};

// `busy_timeout`: how long a busy file is waited for, when not the default.
std::unique_ptr<host::RecordSourceFactory> MakeRecordSources(
    Adapter adapter, const base::Locale& locale,
    std::optional<std::chrono::milliseconds> busy_timeout = std::nullopt);
std::string Name(Adapter adapter);

// The adapter a whole-call test runs on: ODBC when ARV_RECORD_SOURCES is
// "odbc", SQLite otherwise.
Adapter AdapterOfThisRun();

}  // namespace arv::test_support
