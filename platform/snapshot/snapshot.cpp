#include "platform/snapshot/snapshot.h"

#include <bit>
#include <cstdio>
#include <limits>

#include "platform/dialect/dialect.h"
#include "src/base/error.h"
#include "src/base/text.h"
#include "src/base/variant.h"

namespace arv::snapshot {

using dialect::RawValue;
using dialect::Storage;
using dialect::StoredDate;
using dialect::StoredDateTime;
using dialect::ValueView;

base::Error BusyError(std::string_view database, std::string_view query,
                      std::chrono::milliseconds waited) {
  const std::string what =
      query.empty() ? std::string() : " running " + dialect::QuotedQuery(query);
  return base::Error("Database " + std::string(database) + " is in use by another program" + what +
                     "; waited " + std::to_string(waited.count()) +
                     " ms. Try again when it is free.");
}

namespace {

// Field names are short: comparing them here is cheaper than a call to memcmp.
bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// A number that a text column holds, as SQLite itself would show it.
std::string NumberText(const ValueView& value) {
  if (value.storage == Storage::kInteger) return std::to_string(value.integer);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", value.real);
  return buf;
}

// The digits of "NUMERIC(p,s)" or "DECIMAL(p)" (scale 0); none without them.
host::FieldSize NumericSize(std::string_view declared) {
  host::FieldSize size;
  std::size_t i = declared.find('(');
  if (i == std::string_view::npos) return size;
  auto number = [&]() {
    while (i < declared.size() && declared[i] == ' ') ++i;
    int value = -1;
    for (; i < declared.size() && declared[i] >= '0' && declared[i] <= '9' && value < 1000; ++i) {
      value = (value < 0 ? 0 : value * 10) + (declared[i] - '0');
    }
    while (i < declared.size() && declared[i] == ' ') ++i;
    return value;
  };
  ++i;
  const int precision = number();
  if (precision <= 0 || precision >= 1000) return size;
  int scale = 0;
  if (i < declared.size() && declared[i] == ',') {
    ++i;
    scale = number();
  }
  if (scale < 0 || scale > precision || i >= declared.size() || declared[i] != ')') return size;
  size.precision = precision;
  size.scale = scale;
  return size;
}

bool IsDate(int type) {
  return type == host::kFieldDbTimeStamp || type == host::kFieldDbDate || type == host::kFieldDate;
}

}  // namespace

void Snapshot::Start(std::string query, const base::Locale& locale) {
  // Whatever happens next, the previous rows are gone, as with a requery.
  Close();
  query_ = std::move(query);
  locale_ = &locale;
  columns_.clear();
  table_.clear();
  updatable_ = false;
  refusal_.clear();
}

void Snapshot::Append(const ValueView& value) {
  // The column is counted rather than derived from the number of cells: a
  // division per value was a fair share of reading a large table.
  Store(cells_.emplace_back(), value);
  if (++appending_ == columns_.size()) {
    appending_ = 0;
    ++rows_;
  }
}

void Snapshot::SetTable(std::string table, std::string refusal) {
  table_ = std::move(table);
  refusal_ = std::move(refusal);
}

void Snapshot::Open() {
  const std::size_t width = columns_.size();
  for (std::size_t i = 0; i < width; ++i) {
    if (columns_[i].kind.type != 0) continue;
    // A computed column takes its kind from the first value it holds.
    columns_[i].kind = {host::kFieldVarChar};
    for (std::size_t k = i; k < cells_.size(); k += width) {
      const Storage storage = cells_[k].storage;
      if (storage == Storage::kNull) continue;
      if (storage == Storage::kInteger) columns_[i].kind = {host::kFieldInteger};
      if (storage == Storage::kReal) columns_[i].kind = {host::kFieldDouble};
      break;
    }
  }
  updatable_ = false;
  for (const Column& c : columns_) updatable_ = updatable_ || c.writable;
  if (!updatable_ && refusal_.empty()) refusal_ = "only a plain select from one table can";
  pending_.assign(width, std::nullopt);
  current_ = 0;
  open_ = true;
}

void Snapshot::CheckOpen() const {
  if (!open_) throw base::Error("The record set of " + dialect::QuotedQuery(query_) + " is closed");
}

long Snapshot::RecordCount() const {
  CheckOpen();
  return static_cast<long>(rows_);
}

bool Snapshot::IsEOF() const {
  CheckOpen();
  return current_ >= rows_;
}

void Snapshot::MoveNext() {
  if (IsEOF())
    throw base::Error("Cannot move past the last row of " + dialect::QuotedQuery(query_));
  // Leaving a changed row stores it, as the optimistic cursor does.
  Update();
  ++current_;
}

std::vector<std::string> Snapshot::FieldNames() const {
  CheckOpen();
  std::vector<std::string> names;
  for (const Column& c : columns_) names.push_back(c.name);
  return names;
}

std::size_t Snapshot::Find(std::string_view field) const {
  CheckOpen();
  // Callers mostly read the fields in order and by their exact names: try
  // the one after the last first.
  const std::size_t n = columns_.size();
  const std::size_t next = last_found_ < n ? last_found_ : 0;
  if (next < n && SameBytes(columns_[next].name, field)) {
    last_found_ = next + 1;
    return next;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (base::EqualsIgnoreCase(columns_[i].name, field)) {
      last_found_ = i + 1;
      return i;
    }
  }
  std::string names;
  for (const Column& c : columns_) names += (names.empty() ? "" : ", ") + c.name;
  throw base::Error("Query " + dialect::QuotedQuery(query_) + " has no field " +
                    base::Quoted(field) + "' (its fields: " + names + ")");
}

std::size_t Snapshot::CurrentRow(std::string_view field) const {
  if (IsEOF()) {
    throw base::Error("No current row in the result of " + dialect::QuotedQuery(query_) +
                      " to use field " + base::Quoted(field));
  }
  return current_;
}

ValueView Snapshot::Stored(std::size_t row, std::size_t column) const {
  const Cell& cell = cells_[row * columns_.size() + column];
  ValueView v;
  v.storage = cell.storage;
  switch (cell.storage) {
    case Storage::kInteger:
      v.integer = cell.payload;
      break;
    case Storage::kReal:
      v.real = std::bit_cast<double>(cell.payload);
      break;
    case Storage::kText:
    case Storage::kBlob:
      v.bytes =
          std::string_view(arena_).substr(static_cast<std::size_t>(cell.payload), cell.length);
      break;
    case Storage::kNull:
      break;
  }
  return v;
}

void Snapshot::Put(std::size_t row, std::size_t column, const ValueView& value) {
  Store(cells_[row * columns_.size() + column], value);
}

void Snapshot::Store(Cell& cell, const ValueView& value) {
  cell.storage = value.storage;
  cell.length = 0;
  switch (value.storage) {
    case Storage::kInteger:
      cell.payload = value.integer;
      break;
    case Storage::kReal:
      cell.payload = std::bit_cast<std::int64_t>(value.real);
      break;
    case Storage::kText:
    case Storage::kBlob:
      // Texts of all rows share one buffer: far fewer allocations than a
      // string per value.
      cell.payload = static_cast<std::int64_t>(arena_.size());
      cell.length = static_cast<std::uint32_t>(value.bytes.size());
      arena_.append(value.bytes);
      break;
    case Storage::kNull:
      cell.payload = 0;
  }
}

std::string Snapshot::Describe(const Column& column) const {
  return (table_.empty() ? "" : table_ + ".") +
         (column.origin.empty() ? column.name : column.origin) +
         (column.declared.empty() ? "" : " (" + column.declared + ")");
}

base::Variant Snapshot::Value(std::string_view field) const {
  const std::size_t column = Find(field);
  const std::size_t row = CurrentRow(field);
  const std::optional<RawValue>& edited = pending_[column];
  return ToVariant(edited ? edited->View() : Stored(row, column), columns_[column]);
}

int Snapshot::Type(std::string_view field) const {
  return columns_[Find(field)].kind.type;
}

host::FieldSize Snapshot::DefinedSize(std::string_view field) const {
  const Column& column = columns_[Find(field)];
  if (host::IsTextField(column.kind.type)) {
    host::FieldSize size;
    size.characters = column.kind.width;
    return size;
  }
  if (column.kind.type == host::kFieldNumeric) return NumericSize(column.declared);
  return {};
}

base::Variant Snapshot::ToVariant(const ValueView& raw, const Column& column) const {
  const int type = column.kind.type;
  switch (raw.storage) {
    case Storage::kNull:
      return base::Variant::Null();
    case Storage::kText:
    case Storage::kBlob:
      if (host::IsTextField(type)) {
        // Only a CHAR column pads, so only there are the characters counted.
        const auto width = static_cast<std::size_t>(column.kind.width);
        const std::size_t length =
            type == host::kFieldChar ? base::CharacterCount(raw.bytes) : width;
        if (length >= width) return base::Variant(raw.bytes);
        std::string value;
        value.reserve(raw.bytes.size() + width - length);
        value.append(raw.bytes);
        value.append(width - length, ' ');
        return base::Variant(std::move(value));
      }
      if (IsDate(type) && raw.storage == Storage::kText) {
        if (base::IsBlank(raw.bytes)) return base::Variant::Null();
        if (const auto date = base::ParseYearFirst(raw.bytes, base::YearFirstForm::kStored)) {
          return base::Variant(date->value);
        }
        throw base::Error("Column " + Describe(column) + " holds " + base::Quoted(raw.bytes) +
                          "', which is not a date-time (expected YYYY-MM-DD HH:MM:SS)");
      }
      // A value of another type than the column's, as SQLite lets other
      // programs store it: shown as it is rather than lost.
      return base::Variant(raw.bytes);
    case Storage::kInteger:
    case Storage::kReal:
      break;
  }
  if (host::IsTextField(type)) {
    std::string value = NumberText(raw);
    const auto width = static_cast<std::size_t>(column.kind.width);
    if (type == host::kFieldChar && value.size() < width) value.append(width - value.size(), ' ');
    return base::Variant(std::move(value));
  }
  if (type == host::kFieldBoolean) {
    return base::Variant(raw.storage == Storage::kInteger ? raw.integer != 0 : raw.real != 0);
  }
  if (raw.storage == Storage::kReal) return base::Variant(raw.real);
  const std::int64_t i = raw.integer;
  if (type == host::kFieldSmallInt && i >= std::numeric_limits<std::int16_t>::min() &&
      i <= std::numeric_limits<std::int16_t>::max()) {
    return base::Variant(static_cast<std::int16_t>(i));
  }
  if ((type == host::kFieldSmallInt || type == host::kFieldInteger) &&
      i >= std::numeric_limits<std::int32_t>::min() &&
      i <= std::numeric_limits<std::int32_t>::max()) {
    return base::Variant(static_cast<std::int32_t>(i));
  }
  return base::Variant(static_cast<double>(i));
}

RawValue Snapshot::FromVariant(const base::Variant& value, const Column& column) const {
  if (value.IsNull()) return RawValue{};
  const int type = column.kind.type;
  const base::Locale& locale = *locale_;
  try {
    if (host::IsTextField(type)) {
      std::string text = base::CStr(value, locale);
      std::size_t length = base::CharacterCount(text);
      const auto width = static_cast<std::size_t>(column.kind.width);
      // Blanks past the width are the padding of a value read elsewhere;
      // anything else there would be lost, so it is refused.
      while (column.kind.width >= 0 && length > width && text.back() == ' ') {
        text.pop_back();
        --length;
      }
      if (column.kind.width >= 0 && length > width) {
        throw base::Error("the text has " + std::to_string(length) + " characters, the column " +
                          std::to_string(column.kind.width));
      }
      return RawValue::Text(std::move(text));
    }
    if (IsDate(type)) {
      if (value.IsEmpty()) return RawValue{};
      const base::DateTime date = base::CDate(value, locale);
      return RawValue::Text(type == host::kFieldDbTimeStamp ? StoredDateTime(date)
                                                            : StoredDate(date));
    }
    switch (type) {
      case host::kFieldSmallInt:
        return RawValue::Integer(base::CInt(value, locale));
      case host::kFieldInteger:
        return RawValue::Integer(base::CLng(value, locale));
      case host::kFieldBoolean:
        return RawValue::Integer(base::CBool(value, locale) ? 1 : 0);
      default:
        return RawValue::Real(base::CDbl(value, locale));
    }
  } catch (const base::Error& e) {
    const std::string shown =
        value.IsEmpty() ? "an empty value" : base::Quoted(base::CStr(value, locale));
    throw base::Error("Cannot store " + shown + " in column " + Describe(column) + ": " + e.what(),
                      e.Number());
  }
}

void Snapshot::Assign(std::string_view field, const base::Variant& value) {
  const std::size_t column = Find(field);
  CurrentRow(field);
  const Column& c = columns_[column];
  if (!updatable_) {
    throw base::Error("The rows of " + dialect::QuotedQuery(query_) +
                      " cannot be changed: " + refusal_);
  }
  if (!c.writable) {
    throw base::Error("Field '" + c.name + "' of " + dialect::QuotedQuery(query_) +
                      " is computed and cannot be changed");
  }
  // A column selected under several names shows under each what is stored.
  RawValue raw = FromVariant(value, c);
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i != column && columns_[i].writable && base::EqualsIgnoreCase(columns_[i].origin, c.origin)) {
      pending_[i] = raw;
    }
  }
  pending_[column] = std::move(raw);
  editing_ = true;
}

void Snapshot::AddNew() {
  CheckOpen();
  if (!updatable_) {
    throw base::Error("No row can be added to " + dialect::QuotedQuery(query_) + ": " + refusal_);
  }
  Update();
  before_add_ = current_;
  cells_.resize(cells_.size() + columns_.size());
  current_ = rows_++;
  adding_ = true;
}

void Snapshot::Update() {
  CheckOpen();
  if (!adding_ && !editing_) return;
  try {
    if (adding_) {
      Insert(ColumnsToWrite(false));
      Keep();
      // The row as stored, with the table's defaults, is what a later change
      // must find unchanged.
      Reread();
    } else {
      const std::vector<std::size_t> changed = ColumnsToWrite(true);
      if (!changed.empty()) Change(changed);
      Keep();
    }
  } catch (...) {
    // The edit that could not be stored goes, whatever stopped it, so the
    // record set does not retry it on every move.
    DropEdit();
    throw;
  }
}

void Snapshot::Keep() {
  // Only now, with the adapter's statement gone, may the text buffer move.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (pending_[i]) Put(current_, i, pending_[i]->View());
  }
  EndEdit();
}

void Snapshot::DropEdit() {
  if (adding_) {
    cells_.resize(cells_.size() - columns_.size());
    --rows_;
    current_ = before_add_;
  }
  EndEdit();
}

void Snapshot::EndEdit() {
  pending_.assign(columns_.size(), std::nullopt);
  editing_ = false;
  adding_ = false;
}

std::vector<std::size_t> Snapshot::ColumnsToWrite(bool skip_unchanged) const {
  // A column selected twice (handle, handle as h) is written once.
  std::vector<std::size_t> columns;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (!pending_[i] || (skip_unchanged && pending_[i]->View() == Stored(current_, i))) continue;
    bool twice = false;
    for (std::size_t k : columns) twice = twice || base::EqualsIgnoreCase(columns_[k].origin, columns_[i].origin);
    if (!twice) columns.push_back(i);
  }
  return columns;
}

void Snapshot::NotOneRow(long changed) const {
  if (changed > 1) {
    throw base::Error("Updating the row of " + table_ + " read by " + dialect::QuotedQuery(query_) +
                      " would have changed " + std::to_string(changed) +
                      " rows; nothing was written");
  }
  throw base::Error("Row cannot be located for updating: the row of " + table_ + " read by " +
                    dialect::QuotedQuery(query_) +
                    " was changed or deleted by another user since it was read; " +
                    "nothing was written");
}

void Snapshot::Close() {
  open_ = false;
  cells_.clear();
  arena_.clear();
  rows_ = 0;
  appending_ = 0;
  pending_.assign(columns_.size(), std::nullopt);
  editing_ = false;
  adding_ = false;
  current_ = 0;
}

}  // namespace arv::snapshot
