#include "platform/sqlite/record_set.h"

#include <sqlite3.h>

#include <cstdio>
#include <limits>

#include "platform/sqlite/dialect.h"
#include "src/base/error.h"
#include "src/schema/sql_text.h"

namespace arv::sqlite {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

RawValue ReadRaw(sqlite3_stmt* statement, int i) {
  switch (sqlite3_column_type(statement, i)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(statement, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, i);
    case SQLITE_TEXT:
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                         static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
      return Blob{std::string(bytes == nullptr ? "" : bytes,
                              static_cast<std::size_t>(sqlite3_column_bytes(statement, i)))};
    }
    default:
      return std::monostate{};
  }
}

void Bind(sqlite3_stmt* statement, int index, const RawValue& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) {
    sqlite3_bind_int64(statement, index, *i);
  } else if (const auto* d = std::get_if<double>(&value)) {
    sqlite3_bind_double(statement, index, *d);
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    sqlite3_bind_text(statement, index, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
  } else if (const auto* b = std::get_if<Blob>(&value)) {
    sqlite3_bind_blob(statement, index, b->bytes.data(), static_cast<int>(b->bytes.size()),
                      SQLITE_STATIC);
  } else {
    sqlite3_bind_null(statement, index);
  }
}

// A number that a text column holds, as SQLite itself would show it.
std::string NumberText(const RawValue& raw) {
  if (const auto* i = std::get_if<std::int64_t>(&raw)) return std::to_string(*i);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(raw));
  return buf;
}

// The kind of a computed column, from the first value it holds.
ColumnKind KindOfValues(const std::vector<RawValue>& values, std::size_t column,
                        std::size_t width) {
  for (std::size_t i = column; i < values.size(); i += width) {
    if (std::holds_alternative<std::int64_t>(values[i])) return {host::kFieldInteger};
    if (std::holds_alternative<double>(values[i])) return {host::kFieldDouble};
    if (!std::holds_alternative<std::monostate>(values[i])) return {host::kFieldVarChar};
  }
  return {host::kFieldVarChar};
}

bool IsText(int type) {
  return type == host::kFieldChar || type == host::kFieldVarChar || type == host::kFieldLongVarChar;
}

bool IsDate(int type) {
  return type == host::kFieldDbTimeStamp || type == host::kFieldDbDate || type == host::kFieldDate;
}

}  // namespace

void SnapshotRecordSet::Load(std::shared_ptr<Connection> connection, const std::string& query) {
  // Whatever happens below, the previous rows are gone, as with a requery.
  Close();
  connection_ = std::move(connection);
  query_ = query;
  const Translation translation = TranslateQuery(query);
  Statement statement;
  bool with_rowid = translation.single_table;
  if (with_rowid) statement = connection_->Prepare(translation.sql, query, true);
  if (!statement) {
    with_rowid = false;
    statement = connection_->Prepare(translation.plain_sql, query);
  }
  sqlite3_stmt* st = statement.get();
  const int count = sqlite3_column_count(st) - (with_rowid ? 1 : 0);
  columns_.clear();
  for (int i = 0; i < count; ++i) {
    Column column;
    column.name = sqlite3_column_name(st, i);
    const char* declared = sqlite3_column_decltype(st, i);
    const char* origin = sqlite3_column_origin_name(st, i);
    const char* table = sqlite3_column_table_name(st, i);
    const char* database = sqlite3_column_database_name(st, i);
    column.declared = declared != nullptr ? declared : "";
    if (declared != nullptr) column.kind = KindOfDeclaredType(declared);
    if (origin != nullptr) column.origin = origin;
    column.writable = with_rowid && origin != nullptr && table != nullptr &&
                      SameName(table, translation.table) && database != nullptr &&
                      std::string_view(database) == "main";
    columns_.push_back(std::move(column));
  }
  const auto width = static_cast<std::size_t>(count);
  while (connection_->Step(st, query)) {
    for (int i = 0; i < count; ++i) values_.push_back(ReadRaw(st, i));
    if (with_rowid) rowids_.push_back(sqlite3_column_int64(st, count));
  }
  for (std::size_t i = 0; i < width; ++i) {
    if (columns_[i].declared.empty()) columns_[i].kind = KindOfValues(values_, i, width);
  }
  table_ = translation.table;
  // An aggregate over one table has the rowid too, but nothing to change.
  updatable_ = false;
  for (const Column& c : columns_) updatable_ = updatable_ || c.writable;
  pending_.assign(width, std::nullopt);
  current_ = 0;
  open_ = true;
}

void SnapshotRecordSet::CheckOpen() const {
  if (!open_) throw base::Error("The record set of \"" + query_ + "\" is closed");
}

long SnapshotRecordSet::RecordCount() const {
  CheckOpen();
  return columns_.empty() ? 0 : static_cast<long>(values_.size() / columns_.size());
}

bool SnapshotRecordSet::IsEOF() const {
  return static_cast<long>(current_) >= RecordCount();
}

void SnapshotRecordSet::MoveNext() {
  if (IsEOF()) throw base::Error("Cannot move past the last row of \"" + query_ + "\"");
  // Leaving a changed row stores it, as the optimistic cursor does.
  Update();
  ++current_;
}

std::vector<std::string> SnapshotRecordSet::FieldNames() const {
  CheckOpen();
  std::vector<std::string> names;
  for (const Column& c : columns_) names.push_back(c.name);
  return names;
}

std::size_t SnapshotRecordSet::Find(std::string_view field) const {
  CheckOpen();
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (SameName(columns_[i].name, field)) return i;
  }
  std::string names;
  for (const Column& c : columns_) names += (names.empty() ? "" : ", ") + c.name;
  throw base::Error("Query \"" + query_ + "\" has no field '" + std::string(field) +
                    "' (its fields: " + names + ")");
}

std::size_t SnapshotRecordSet::CurrentRow(std::string_view field) const {
  if (IsEOF()) {
    throw base::Error("No current row in the result of \"" + query_ + "\" to use field '" +
                      std::string(field) + "'");
  }
  return current_;
}

const RawValue& SnapshotRecordSet::Raw(std::size_t row, std::size_t column) const {
  return values_[row * columns_.size() + column];
}

std::string SnapshotRecordSet::Describe(const Column& column) const {
  return (table_.empty() ? "" : table_ + ".") +
         (column.origin.empty() ? column.name : column.origin) +
         (column.declared.empty() ? "" : " (" + column.declared + ")");
}

base::Variant SnapshotRecordSet::Value(std::string_view field) const {
  const std::size_t column = Find(field);
  const std::size_t row = CurrentRow(field);
  const std::optional<RawValue>& edited = pending_[column];
  return ToVariant(edited ? *edited : Raw(row, column), columns_[column]);
}

int SnapshotRecordSet::Type(std::string_view field) const {
  return columns_[Find(field)].kind.type;
}

base::Variant SnapshotRecordSet::ToVariant(const RawValue& raw, const Column& column) const {
  if (std::holds_alternative<std::monostate>(raw)) return base::Variant::Null();
  const int type = column.kind.type;
  const auto* text = std::get_if<std::string>(&raw);
  const auto* blob = std::get_if<Blob>(&raw);
  if (IsText(type)) {
    std::string value = text ? *text : blob ? blob->bytes : NumberText(raw);
    if (type == host::kFieldChar) {
      const std::size_t length = CharacterCount(value);
      const auto width = static_cast<std::size_t>(column.kind.width);
      if (length < width) value.append(width - length, ' ');
    }
    return base::Variant(std::move(value));
  }
  if (IsDate(type) && text) {
    if (base::Trim(*text).empty()) return base::Variant::Null();
    if (const auto date = ParseStoredDate(*text)) return base::Variant(*date);
    throw base::Error("Column " + Describe(column) + " holds '" + *text +
                      "', which is not a date-time (expected YYYY-MM-DD HH:MM:SS)");
  }
  if (type == host::kFieldBoolean && !text && !blob) {
    return base::Variant(std::holds_alternative<std::int64_t>(raw)
                             ? std::get<std::int64_t>(raw) != 0
                             : std::get<double>(raw) != 0);
  }
  if (const auto* i = std::get_if<std::int64_t>(&raw)) {
    if (type == host::kFieldSmallInt && *i >= std::numeric_limits<std::int16_t>::min() &&
        *i <= std::numeric_limits<std::int16_t>::max()) {
      return base::Variant(static_cast<std::int16_t>(*i));
    }
    if ((type == host::kFieldSmallInt || type == host::kFieldInteger) &&
        *i >= std::numeric_limits<std::int32_t>::min() &&
        *i <= std::numeric_limits<std::int32_t>::max()) {
      return base::Variant(static_cast<std::int32_t>(*i));
    }
    return base::Variant(static_cast<double>(*i));
  }
  if (const auto* d = std::get_if<double>(&raw)) return base::Variant(*d);
  // A value of another type than the column's, as SQLite lets other
  // programs store it: shown as it is rather than lost.
  return base::Variant(text ? *text : blob->bytes);
}

RawValue SnapshotRecordSet::FromVariant(const base::Variant& value, const Column& column) const {
  if (value.IsNull()) return std::monostate{};
  const int type = column.kind.type;
  const base::Locale& locale = connection_->Locale();
  try {
    if (IsText(type)) {
      std::string text = base::CStr(value, locale);
      std::size_t length = CharacterCount(text);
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
      return text;
    }
    if (IsDate(type)) {
      if (value.IsEmpty()) return std::monostate{};
      const base::DateTime date = base::CDate(value, locale);
      return type == host::kFieldDbTimeStamp ? StoredDateTime(date) : StoredDate(date);
    }
    switch (type) {
      case host::kFieldSmallInt:
        return static_cast<std::int64_t>(base::CInt(value, locale));
      case host::kFieldInteger:
        return static_cast<std::int64_t>(base::CLng(value, locale));
      case host::kFieldBoolean:
        return static_cast<std::int64_t>(base::CBool(value, locale) ? 1 : 0);
      default:
        return base::CDbl(value, locale);
    }
  } catch (const base::Error& e) {
    const std::string shown =
        value.IsEmpty() ? "an empty value" : "'" + base::CStr(value, locale) + "'";
    throw base::Error("Cannot store " + shown + " in column " + Describe(column) + ": " + e.what(),
                      e.Number());
  }
}

void SnapshotRecordSet::Assign(std::string_view field, const base::Variant& value) {
  const std::size_t column = Find(field);
  CurrentRow(field);
  const Column& c = columns_[column];
  if (!updatable_) {
    throw base::Error("The rows of \"" + query_ +
                      "\" cannot be changed: only a plain select from one table can");
  }
  if (!c.writable) {
    throw base::Error("Field '" + c.name + "' of \"" + query_ +
                      "\" is computed and cannot be changed");
  }
  pending_[column] = FromVariant(value, c);
  editing_ = true;
}

void SnapshotRecordSet::AddNew() {
  CheckOpen();
  if (!updatable_) {
    throw base::Error("No row can be added to \"" + query_ +
                      "\": only a plain select from one table can");
  }
  Update();
  before_add_ = current_;
  values_.resize(values_.size() + columns_.size());
  rowids_.push_back(0);
  current_ = rowids_.size() - 1;
  adding_ = true;
}

void SnapshotRecordSet::Update() {
  CheckOpen();
  if (adding_) {
    Insert();
  } else if (editing_) {
    Change();
  }
}

void SnapshotRecordSet::EndEdit() {
  pending_.assign(columns_.size(), std::nullopt);
  editing_ = false;
  adding_ = false;
}

std::vector<std::size_t> SnapshotRecordSet::ColumnsToWrite(bool skip_unchanged) const {
  // A column selected twice (handle, handle as h) is written once.
  std::vector<std::size_t> columns;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (!pending_[i] || (skip_unchanged && *pending_[i] == Raw(current_, i))) continue;
    bool twice = false;
    for (std::size_t k : columns) twice = twice || SameName(columns_[k].origin, columns_[i].origin);
    if (!twice) columns.push_back(i);
  }
  return columns;
}

void SnapshotRecordSet::Insert() {
  std::string names, marks;
  std::vector<const RawValue*> bound;
  for (std::size_t i : ColumnsToWrite(false)) {
    names += (names.empty() ? "" : ", ") + schema::QuoteName(columns_[i].origin);
    marks += marks.empty() ? "?" : ", ?";
    bound.push_back(&*pending_[i]);
  }
  const std::string sql =
      "INSERT INTO " + schema::QuoteName(table_) +
      (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + marks + ")");
  const std::string what = "add new row to " + table_ + " (" + query_ + ")";
  const Statement statement = connection_->Prepare(sql, what);
  for (std::size_t i = 0; i < bound.size(); ++i)
    Bind(statement.get(), static_cast<int>(i + 1), *bound[i]);
  try {
    connection_->Step(statement.get(), what);
  } catch (...) {
    // The row that could not be stored goes, as a failed change does, so
    // the record set does not retry it on every move.
    values_.resize(values_.size() - columns_.size());
    rowids_.pop_back();
    current_ = before_add_;
    EndEdit();
    throw;
  }
  rowids_[current_] = sqlite3_last_insert_rowid(connection_->Handle());
  EndEdit();
  // The row as stored, with the table's defaults, is what a later change
  // must find unchanged.
  Reread(current_);
}

void SnapshotRecordSet::Change() {
  std::string set, where;
  std::vector<const RawValue*> set_values, where_values;
  for (std::size_t i : ColumnsToWrite(true)) {
    const std::string name = schema::QuoteName(columns_[i].origin);
    set += (set.empty() ? "" : ", ") + name + " = ?";
    where += " AND " + name + " IS ? COLLATE BINARY";
    set_values.push_back(&*pending_[i]);
    where_values.push_back(&Raw(current_, i));
  }
  if (set.empty()) return EndEdit();
  const std::string sql =
      "UPDATE " + schema::QuoteName(table_) + " SET " + set + " WHERE rowid = ?" + where;
  const std::string what = "update row of " + table_ + " (" + query_ + ")";
  const Statement statement = connection_->Prepare(sql, what);
  int index = 1;
  for (const RawValue* v : set_values) Bind(statement.get(), index++, *v);
  sqlite3_bind_int64(statement.get(), index++, rowids_[current_]);
  for (const RawValue* v : where_values) Bind(statement.get(), index++, *v);
  try {
    connection_->Step(statement.get(), what);
  } catch (...) {
    EndEdit();
    throw;
  }
  if (sqlite3_changes(connection_->Handle()) != 1) {
    EndEdit();
    throw base::Error("Row cannot be located for updating: the row of " + table_ + " read by \"" +
                      query_ + "\" was changed or deleted by another user since it was read; " +
                      "nothing was written");
  }
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (pending_[i]) values_[current_ * columns_.size() + i] = *pending_[i];
  }
  EndEdit();
}

void SnapshotRecordSet::Reread(std::size_t row) {
  std::string names;
  std::vector<std::size_t> read;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (!columns_[i].writable) continue;
    names += (names.empty() ? "" : ", ") + schema::QuoteName(columns_[i].origin);
    read.push_back(i);
  }
  if (read.empty()) return;
  const std::string what = "read back the new row of " + table_;
  const Statement statement = connection_->Prepare(
      "SELECT " + names + " FROM " + schema::QuoteName(table_) + " WHERE rowid = ?", what);
  sqlite3_bind_int64(statement.get(), 1, rowids_[row]);
  if (!connection_->Step(statement.get(), what)) return;
  for (std::size_t k = 0; k < read.size(); ++k) {
    values_[row * columns_.size() + read[k]] = ReadRaw(statement.get(), static_cast<int>(k));
  }
}

void SnapshotRecordSet::Close() {
  open_ = false;
  values_.clear();
  rowids_.clear();
  pending_.assign(columns_.size(), std::nullopt);
  editing_ = false;
  adding_ = false;
  current_ = 0;
}

}  // namespace arv::sqlite
