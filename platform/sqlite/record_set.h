// A record set as a static snapshot of one query's rows. Rows of a select
// from a single table remember their rowid and the values as read, so a
// change is written only to the changed columns and only while those still
// hold what was read (optimistic locking).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sqlite/connection.h"
#include "platform/sqlite/values.h"
#include "src/host/records.h"

namespace arv::sqlite {

class SnapshotRecordSet : public host::RecordSet {
 public:
  // Runs `query` (in the system's dialect) and keeps all its rows; the
  // first is current. An edit not stored by Update is dropped, as a requery
  // drops it. Raises an error naming the query when it fails.
  void Load(std::shared_ptr<Connection> connection, const std::string& query);

  long RecordCount() const override;
  bool IsEOF() const override;
  void MoveNext() override;
  std::vector<std::string> FieldNames() const override;
  base::Variant Value(std::string_view field) const override;
  int Type(std::string_view field) const override;
  host::FieldSize DefinedSize(std::string_view field) const override;
  void Assign(std::string_view field, const base::Variant& value) override;
  void AddNew() override;
  void Update() override;
  int State() const override { return open_ ? host::kStateOpen : host::kStateClosed; }
  void Close() override;

 private:
  struct Column {
    std::string name;
    std::string origin;  // the table's column; empty for an expression
    std::string declared;
    ColumnKind kind;
    bool writable = false;
  };

  void CheckOpen() const;
  std::size_t Find(std::string_view field) const;
  std::size_t CurrentRow(std::string_view field) const;
  ValueView Stored(std::size_t row, std::size_t column) const;
  void Put(std::size_t index, const ValueView& value);
  base::Variant ToVariant(const ValueView& raw, const Column& column) const;
  RawValue FromVariant(const base::Variant& value, const Column& column) const;
  std::string Describe(const Column& column) const;
  // The assigned columns of the current row, each table column once.
  std::vector<std::size_t> ColumnsToWrite(bool skip_unchanged) const;
  void Insert();
  void Change();
  void Reread(std::size_t row);
  void EndEdit();
  // Ends the edit unstored; a row being added goes.
  void DropEdit();

  std::shared_ptr<Connection> connection_;
  std::string query_;
  std::string table_;
  bool updatable_ = false;
  std::string refusal_;  // why the rows cannot be changed, when they cannot
  std::string rowid_;    // the name the table's rowid is read and found by
  bool open_ = false;
  std::vector<Column> columns_;
  // A stored value; a text's or blob's bytes are in arena_.
  struct Cell {
    std::int64_t payload = 0;  // the integer, the double's bits, or the offset
    std::uint32_t length = 0;
    Storage storage = Storage::kNull;
  };
  std::vector<Cell> cells_;  // row after row
  std::string arena_;
  std::vector<std::int64_t> rowids_;
  std::size_t rows_ = 0;
  std::size_t current_ = 0;
  // The edit of the current row: the assigned values, by column.
  std::vector<std::optional<RawValue>> pending_;
  bool editing_ = false;
  bool adding_ = false;
  std::size_t before_add_ = 0;  // the current row before AddNew
  mutable std::size_t last_found_ = 0;
};

}  // namespace arv::sqlite
