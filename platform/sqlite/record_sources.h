// The record sources on SQLite files: data controls that take the system's
// connection texts and SQL dialect. Data controls whose connection texts name
// the same database share one connection, so one transaction covers what all
// of them write. Like the server, they are used from one thread only.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "src/base/locale.h"
#include "src/host/records.h"

namespace arv::sqlite {

class Connection;

class RecordSources : public host::RecordSourceFactory {
 public:
  // How long a busy database file is waited for before an error.
  static constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};

  // `locale` converts texts assigned to number and date fields.
  explicit RecordSources(const base::Locale& locale);
  ~RecordSources() override;

  std::unique_ptr<host::DataControl> CreateDataControl(std::string_view name) override;

  // Applies to the connections open now and to those opened later.
  void SetBusyTimeout(std::chrono::milliseconds timeout);

  // The open connections, shared by the data controls.
  struct Registry;

 private:
  std::shared_ptr<Registry> registry_;
};

}  // namespace arv::sqlite
