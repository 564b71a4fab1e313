// The record sources over ODBC: data controls that hand the system's
// connection texts to the driver manager as they stand. The xBase driver
// takes the system's SQL unchanged; where it is not installed and the
// database named is an SQLite file, the SQLite ODBC driver serves it and the
// SQL is translated. Data controls whose connection texts name the same
// database share one connection, so one transaction covers what all of them
// write. Like the server, they are used from one thread only.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "src/base/locale.h"
#include "src/host/records.h"

namespace arv::odbc {

// How the SQLite ODBC driver registers itself where it is installed.
#ifdef _WIN32
inline constexpr char kSqliteDriver[] = "SQLite3 ODBC Driver";
#else
inline constexpr char kSqliteDriver[] = "SQLite3";
#endif

struct Options {
  // The SQLite ODBC driver: a name the driver manager knows, or the path of
  // the driver's library.
  std::string sqlite_driver = kSqliteDriver;
  // How long the SQLite driver waits for a busy file before an error.
  std::chrono::milliseconds busy_timeout{5000};
};

class RecordSources : public host::RecordSourceFactory {
 public:
  // `locale` converts texts assigned to number and date fields.
  RecordSources(const base::Locale& locale, Options options = {});
  ~RecordSources() override;

  std::unique_ptr<host::DataControl> CreateDataControl(std::string_view name) override;

  // The open connections, shared by the data controls.
  struct Registry;

 private:
  std::shared_ptr<Registry> registry_;
};

}  // namespace arv::odbc
