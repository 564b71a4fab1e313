// The snapshot of a query over ODBC. No row id is asked of the driver (the
// xBase tables have none): a change finds its row by the values read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/odbc/connection.h"
#include "platform/snapshot/snapshot.h"

namespace arv::odbc {

class OdbcRecordSet : public snapshot::Snapshot {
 public:
  // Runs `query` (in the system's dialect, translated for the driver) and
  // keeps all its rows; the first is current. Raises an error with the
  // driver's diagnostics when it fails.
  void Load(std::shared_ptr<Connection> connection, const std::string& query);

 private:
  void Insert(const std::vector<std::size_t>& columns) override;
  void Change(const std::vector<std::size_t>& columns) override;
  void Reread() override;

  // " WHERE ..." finding the rows that hold `values` in `columns`, NULL-safe,
  // its parameters added to `parameters`.
  std::string Where(const std::vector<std::size_t>& columns,
                    const std::vector<dialect::ValueView>& values,
                    std::vector<Parameter>& parameters) const;

  std::shared_ptr<Connection> connection_;
};

}  // namespace arv::odbc
