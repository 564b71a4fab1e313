// A record set as a static snapshot of one query's rows, whatever database
// they came from. It keeps the values as read, converts what callers assign
// to the column's type, and holds the edit of the current row until Update;
// an adapter says how a row is read back and stored. Rows remember the values
// as read, so an adapter writes only the changed columns and only while those
// still hold what was read (optimistic locking).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialect/values.h"
#include "src/base/error.h"
#include "src/base/locale.h"
#include "src/host/records.h"

namespace arv::snapshot {

// The error of a database that another program held longer than `waited`;
// `query` is what was run, if anything.
base::Error BusyError(std::string_view database, std::string_view query,
                      std::chrono::milliseconds waited);

// A result column as the adapter describes it.
struct Column {
  std::string name;
  std::string origin;  // the table's column; empty for an expression
  std::string declared;
  dialect::ColumnKind kind;
  bool writable = false;
};

class Snapshot : public host::RecordSet {
 public:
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

 protected:
  // Drops the previous rows and any edit, as a requery does; `locale`
  // converts texts assigned to number and date fields and must outlive the
  // rows.
  void Start(std::string query, const base::Locale& locale);
  // The rows of the query, once its columns are known: a value for each
  // column, row after row, then Open. The appends are inline: a large result
  // calls them for every value it holds.
  void SetColumns(std::vector<Column> columns) {
    columns_ = std::move(columns);
    width_ = columns_.size();
  }
  void Append(const dialect::ValueView& value) { cells_.push_back(CellOf(value)); }
  // Whether rows can be changed and added, and in which table; otherwise why not.
  void SetTable(std::string table, std::string refusal);
  void Open();

  // Stores the new current row: the columns assigned (each table column
  // once), with their values in Pending.
  virtual void Insert(const std::vector<std::size_t>& columns) = 0;
  // Stores the changed columns of the current row, and raises an error when
  // the row no longer holds what was read (Stored).
  virtual void Change(const std::vector<std::size_t>& columns) = 0;
  // After a stored insert, the row as the table holds it (its defaults); the
  // assigned values are in place already.
  virtual void Reread() {}

  const std::vector<Column>& Columns() const { return columns_; }
  const std::string& Query() const { return query_; }
  const std::string& Table() const { return table_; }
  std::size_t Current() const { return current_; }
  std::size_t Rows() const { return rows_; }
  dialect::ValueView Stored(std::size_t row, std::size_t column) const {
    return View(At(row, column));
  }
  const dialect::RawValue& Pending(std::size_t column) const { return *pending_[column]; }
  void Put(std::size_t row, std::size_t column, const dialect::ValueView& value);
  std::string Describe(const Column& column) const;
  // The error of a change that found `changed` rows to write rather than one.
  [[noreturn]] void NotOneRow(long changed) const;

 private:
  // A stored value in eight bytes, so that a large result takes as little
  // memory to write and to read back as it can: what it is in the low
  // three bits (a Tag), and above them an integer that fits there, or the
  // offset in arena_ of what does not: a wider integer's or a double's
  // eight bytes, a text's or blob's length as four bytes and then its bytes.
  using Cell = std::uint64_t;
  enum Tag : std::uint64_t { kNullCell, kInline, kWide, kRealCell, kTextCell, kBlobCell };
  static constexpr int kTagBits = 3;
  static constexpr std::int64_t kInlineLimit = std::int64_t{1} << (63 - kTagBits);
  static bool InlineFits(std::int64_t value) {
    return value >= -kInlineLimit && value < kInlineLimit;
  }
  static Cell Inline(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << kTagBits) | kInline;
  }
  Cell InArena(std::int64_t value) {
    std::memcpy(arena_.Append(sizeof value), &value, sizeof value);
    return Placed(kWide, sizeof value);
  }
  Cell InArena(double value) {
    std::memcpy(arena_.Append(sizeof value), &value, sizeof value);
    return Placed(kRealCell, sizeof value);
  }
  Cell Bytes(dialect::Storage storage, std::string_view bytes) {
    if (bytes.size() > UINT32_MAX) TooLong(bytes.size());
    const auto length = static_cast<std::uint32_t>(bytes.size());
    char* at = arena_.Append(sizeof length + bytes.size());
    std::memcpy(at, &length, sizeof length);
    if (!bytes.empty()) std::memcpy(at + sizeof length, bytes.data(), bytes.size());
    return Placed(storage == dialect::Storage::kBlob ? kBlobCell : kTextCell,
                  sizeof length + bytes.size());
  }
  // The cell of what was just put at the end of the arena.
  Cell Placed(Tag tag, std::size_t size) const {
    return (static_cast<std::uint64_t>(arena_.Size() - size) << kTagBits) | tag;
  }
  Cell CellOf(const dialect::ValueView& value) {
    switch (value.storage) {
      case dialect::Storage::kInteger:
        return InlineFits(value.integer) ? Inline(value.integer) : InArena(value.integer);
      case dialect::Storage::kReal:
        return InArena(value.real);
      case dialect::Storage::kText:
      case dialect::Storage::kBlob:
        return Bytes(value.storage, value.bytes);
      case dialect::Storage::kNull:
        break;
    }
    return kNullCell;
  }
  [[noreturn]] void TooLong(std::size_t bytes) const;
  // A stored cell, decoded only as far as it is asked.
  struct StoredCell {
    Cell cell;
    const char* arena;

    Tag tag() const { return static_cast<Tag>(cell & ((1u << kTagBits) - 1)); }
    const char* at() const { return arena + (cell >> kTagBits); }
    dialect::Storage storage() const {
      switch (tag()) {
        case kInline:
        case kWide:
          return dialect::Storage::kInteger;
        case kRealCell:
          return dialect::Storage::kReal;
        case kTextCell:
          return dialect::Storage::kText;
        case kBlobCell:
          return dialect::Storage::kBlob;
        default:
          return dialect::Storage::kNull;
      }
    }
    std::int64_t integer() const {
      if (tag() == kInline) return static_cast<std::int64_t>(cell) >> kTagBits;
      std::int64_t value;
      std::memcpy(&value, at(), sizeof value);
      return value;
    }
    double real() const {
      double value;
      std::memcpy(&value, at(), sizeof value);
      return value;
    }
    std::string_view bytes() const {
      std::uint32_t length;
      std::memcpy(&length, at(), sizeof length);
      return std::string_view(at() + sizeof length, length);
    }
  };
  StoredCell At(std::size_t row, std::size_t column) const {
    return {cells_[row * width_ + column], arena_.Data()};
  }
  static dialect::ValueView View(const StoredCell& stored) {
    dialect::ValueView v;
    v.storage = stored.storage();
    if (v.storage == dialect::Storage::kInteger) v.integer = stored.integer();
    if (v.storage == dialect::Storage::kReal) v.real = stored.real();
    if (v.storage == dialect::Storage::kText || v.storage == dialect::Storage::kBlob) {
      v.bytes = stored.bytes();
    }
    return v;
  }
  void CheckOpen() const {
    if (!open_) NotOpen();
  }
  [[noreturn]] void NotOpen() const;
  std::size_t Find(std::string_view field) const;
  std::size_t FindIgnoringCase(std::string_view field) const;
  std::size_t CurrentRow(std::string_view field) const;
  [[noreturn]] void NoCurrentRow(std::string_view field) const;
  // A value as the column shows it; `Raw` is a StoredCell or a pending
  // edit's view, so that the stored values are decoded no further than shown.
  template <typename Raw>
  base::Variant Shown(const Raw& raw, std::size_t column) const;
  // How the values of a column are shown, told once at Open from its kind
  // rather than for every value read.
  enum class Reading : std::uint8_t {
    kPadded,  // CHAR: blanks up to its width
    kText,
    kDate,
    kBoolean,
    kSmallInt,
    kInteger,
    kNumber,
  };
  static Reading ReadingOf(int type);
  dialect::RawValue FromVariant(const base::Variant& value, const Column& column) const;
  // The assigned columns of the current row, each table column once.
  std::vector<std::size_t> ColumnsToWrite(bool skip_unchanged) const;
  // Takes the stored edit into the row.
  void Keep();
  void EndEdit();
  // Ends the edit unstored; a row being added goes.
  void DropEdit();

  const base::Locale* locale_ = nullptr;
  std::string query_;
  std::string table_;
  bool updatable_ = false;
  std::string refusal_;  // why the rows cannot be changed, when they cannot
  bool open_ = false;
  std::vector<Column> columns_;
  std::size_t width_ = 0;  // the number of columns, asked for every value read
  struct Showing {
    Reading reading;
    std::uint32_t width;  // the characters a CHAR column pads to
  };
  std::vector<Showing> showings_;
  std::vector<Cell> cells_;  // row after row
  // The bytes of what does not fit a cell, one value after the other: room
  // is made without filling it first, as a string's would be.
  class Arena {
   public:
    char* Append(std::size_t size) {
      if (capacity_ - size_ < size) Grow(size);
      char* at = data_.get() + size_;
      size_ += size;
      return at;
    }
    const char* Data() const { return data_.get(); }
    std::size_t Size() const { return size_; }
    void Clear() { size_ = 0; }

   private:
    void Grow(std::size_t size);
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
  };
  Arena arena_;
  std::size_t rows_ = 0;
  std::size_t current_ = 0;
  // The edit of the current row: the assigned values, by column.
  std::vector<std::optional<dialect::RawValue>> pending_;
  bool editing_ = false;
  bool adding_ = false;
  std::size_t before_add_ = 0;  // the current row before AddNew
  mutable std::size_t last_found_ = 0;
};

}  // namespace arv::snapshot
