// The snapshot of a query on an SQLite file. Rows of a select from a single
// table remember their rowid, so a change finds its row by it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/snapshot/snapshot.h"
#include "platform/sqlite/connection.h"

namespace arv::sqlite {

class SnapshotRecordSet : public snapshot::Snapshot {
 public:
  // Runs `query` (in the system's dialect) and keeps all its rows; the
  // first is current. An edit not stored by Update is dropped, as a requery
  // drops it. Raises an error naming the query when it fails.
  void Load(std::shared_ptr<Connection> connection, const std::string& query);
  void Close() override;

 private:
  void Insert(const std::vector<std::size_t>& columns) override;
  void Change(const std::vector<std::size_t>& columns) override;
  void Reread() override;

  std::shared_ptr<Connection> connection_;
  std::string rowid_;  // the name the table's rowid is read and found by
  std::vector<std::int64_t> rowids_;
};

}  // namespace arv::sqlite
