#include "platform/sqlite/record_set.h"

#include <sqlite3.h>

#include <bit>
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

// The value of a result column; its bytes are SQLite's until the next step.
// Read through sqlite3_column_value once rather than three column calls:
// the connection is used by one thread only, which that way of reading needs.
ValueView ColumnView(sqlite3_stmt* statement, int i) {
  sqlite3_value* value = sqlite3_column_value(statement, i);
  ValueView v;
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      v.storage = Storage::kInteger;
      v.integer = sqlite3_value_int64(value);
      break;
    case SQLITE_FLOAT:
      v.storage = Storage::kReal;
      v.real = sqlite3_value_double(value);
      break;
    case SQLITE_TEXT: {
      v.storage = Storage::kText;
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      v.bytes = std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
      break;
    }
    case SQLITE_BLOB: {
      v.storage = Storage::kBlob;
      const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
      const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
      v.bytes = bytes == nullptr ? std::string_view() : std::string_view(bytes, size);
      break;
    }
    default:
      break;
  }
  return v;
}

// Binds a value whose bytes stay put until the statement has run.
void Bind(sqlite3_stmt* statement, int index, const ValueView& value) {
  const auto size = static_cast<int>(value.bytes.size());
  switch (value.storage) {
    case Storage::kInteger:
      sqlite3_bind_int64(statement, index, value.integer);
      break;
    case Storage::kReal:
      sqlite3_bind_double(statement, index, value.real);
      break;
    case Storage::kText:
      sqlite3_bind_text(statement, index, value.bytes.data(), size, SQLITE_STATIC);
      break;
    case Storage::kBlob:
      sqlite3_bind_blob(statement, index, value.bytes.data(), size, SQLITE_STATIC);
      break;
    case Storage::kNull:
      sqlite3_bind_null(statement, index);
  }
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

// What writing the rows of one table needs: a name of its rowid that none
// of its own columns hides (another program may have called a column
// rowid), and the columns that take a value, generated ones left out.
struct WritableTable {
  std::string rowid;  // empty when the rows cannot be written
  std::vector<std::string> columns;
  std::string refusal;  // why not, when they cannot

  bool Has(std::string_view column) const {
    for (const std::string& c : columns) {
      if (SameName(c, column)) return true;
    }
    return false;
  }
};

WritableTable DescribeWritable(const Connection& connection, const std::string& table,
                               std::string_view query) {
  WritableTable result;
  // Like every other access this waits for a busy file and then fails: a
  // table that merely could not be described must not turn read-only.
  const Statement statement = connection.Prepare(
      "SELECT c.name, c.hidden FROM pragma_table_list(?1) AS l, pragma_table_xinfo(?1, 'main') "
      "AS c WHERE l.schema = 'main' AND l.type = 'table' AND NOT l.wr",
      query);
  sqlite3_bind_text(statement.get(), 1, table.data(), static_cast<int>(table.size()),
                    SQLITE_STATIC);
  std::vector<std::string> names;
  while (connection.Step(statement.get(), query)) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
    names.emplace_back(name != nullptr ? name : "");
    if (sqlite3_column_int(statement.get(), 1) == 0) result.columns.push_back(names.back());
  }
  if (names.empty()) {
    result.refusal = table + " is a view or a table without rowid";
    return result;
  }
  for (const char* rowid : {"rowid", "oid", "_rowid_"}) {
    bool hidden = false;
    for (const std::string& name : names) hidden = hidden || SameName(name, rowid);
    if (!hidden) {
      result.rowid = rowid;
      return result;
    }
  }
  result.refusal = table +
                   " has columns named rowid, oid and _rowid_, which hide the rowid that tells "
                   "its rows apart";
  return result;
}

// The select-list item each result column comes from; every column an
// expression when the two cannot be matched up.
std::vector<SelectItem> ItemOfEachColumn(const std::vector<SelectItem>& items, int count) {
  const auto columns = static_cast<std::size_t>(count);
  std::size_t stars = 0;
  for (SelectItem item : items) stars += item == SelectItem::kAll ? 1 : 0;
  const std::size_t others = items.size() - stars;
  // Every * of a single-table select stands for the same columns.
  const std::size_t per_star = stars == 0 || columns < others ? 0 : (columns - others) / stars;
  std::vector<SelectItem> out;
  for (SelectItem item : items) {
    out.insert(out.end(), item == SelectItem::kAll ? per_star : 1,
               item == SelectItem::kAll ? SelectItem::kColumn : item);
  }
  if (out.size() != columns) out.assign(columns, SelectItem::kExpression);
  return out;
}

// One row's write as a whole: kept when it succeeded, undone otherwise, so
// no error leaves part of it in the file. Outside a transaction the
// savepoint is itself the transaction, and undoing it ends it.
class RowWrite {
 public:
  RowWrite(const Connection& connection, std::string_view what)
      : connection_(connection),
        what_(what),
        outermost_(sqlite3_get_autocommit(connection.Handle()) != 0) {
    connection_.Execute("SAVEPOINT arv_row", what_);
  }
  ~RowWrite() {
    if (kept_) return;
    // A rollback waits for no one, so it cannot fail on a busy file and
    // leave the transaction open.
    sqlite3_exec(connection_.Handle(),
                 outermost_ ? "ROLLBACK" : "ROLLBACK TO arv_row; RELEASE arv_row", nullptr, nullptr,
                 nullptr);
  }
  RowWrite(const RowWrite&) = delete;
  RowWrite& operator=(const RowWrite&) = delete;

  void Keep() {
    connection_.Execute("RELEASE arv_row", what_);
    kept_ = true;
  }

 private:
  const Connection& connection_;
  std::string what_;
  bool outermost_;
  bool kept_ = false;
};

}  // namespace

void SnapshotRecordSet::Load(std::shared_ptr<Connection> connection, const std::string& query) {
  // Whatever happens below, the previous rows are gone, as with a requery.
  Close();
  connection_ = std::move(connection);
  query_ = query;
  const Translation translation = TranslateQuery(query);
  // Whatever stops the table from being written is said when a change is
  // tried, not now: reading its rows is what was asked.
  WritableTable writable;
  if (translation.single_table) {
    writable = DescribeWritable(*connection_, translation.table, query);
  } else {
    writable.refusal = "only a plain select from one table can";
  }
  const bool with_rowid = !writable.rowid.empty();
  rowid_ = writable.rowid;
  refusal_ = writable.refusal;
  const Statement statement = connection_->Prepare(
      with_rowid ? translation.WithRowid(writable.rowid) : translation.plain_sql, query);
  sqlite3_stmt* st = statement.get();
  if (!sqlite3_stmt_readonly(st) || sqlite3_column_count(st) == 0) {
    throw base::Error("Query " + QuotedQuery(query) + " would change " + connection_->Path() +
                      ": only a select can be run as a record source");
  }
  // The columns are described after the first step: a table that another
  // connection has changed since is only noticed there, where SQLite
  // prepares the statement anew, and before it the old types would show.
  bool row = connection_->Step(st, query);
  const int count = sqlite3_column_count(st) - (with_rowid ? 1 : 0);
  const std::vector<SelectItem> items = ItemOfEachColumn(translation.items, count);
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
    // SQLite names the origin of a sub-select's column too: only the items
    // that name a column of the table itself are its columns.
    column.writable = with_rowid && items[static_cast<std::size_t>(i)] != SelectItem::kExpression &&
                      origin != nullptr && table != nullptr && SameName(table, translation.table) &&
                      database != nullptr && std::string_view(database) == "main" &&
                      writable.Has(origin);
    columns_.push_back(std::move(column));
  }
  const auto width = static_cast<std::size_t>(count);
  for (; row; row = connection_->Step(st, query)) {
    for (int i = 0; i < count; ++i) {
      cells_.emplace_back();
      Put(cells_.size() - 1, ColumnView(st, i));
    }
    if (with_rowid) rowids_.push_back(sqlite3_column_int64(st, count));
    ++rows_;
  }
  for (std::size_t i = 0; i < width; ++i) {
    if (!columns_[i].declared.empty()) continue;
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
  table_ = translation.table;
  // An aggregate over one table has the rowid too, but nothing to change.
  updatable_ = false;
  for (const Column& c : columns_) updatable_ = updatable_ || c.writable;
  if (!updatable_ && refusal_.empty()) refusal_ = "only a plain select from one table can";
  pending_.assign(width, std::nullopt);
  current_ = 0;
  open_ = true;
}

void SnapshotRecordSet::CheckOpen() const {
  if (!open_) throw base::Error("The record set of " + QuotedQuery(query_) + " is closed");
}

long SnapshotRecordSet::RecordCount() const {
  CheckOpen();
  return static_cast<long>(rows_);
}

bool SnapshotRecordSet::IsEOF() const {
  CheckOpen();
  return current_ >= rows_;
}

void SnapshotRecordSet::MoveNext() {
  if (IsEOF()) throw base::Error("Cannot move past the last row of " + QuotedQuery(query_));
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
  // Callers mostly read the fields in order and by their exact names: try
  // the one after the last first.
  const std::size_t n = columns_.size();
  const std::size_t next = last_found_ < n ? last_found_ : 0;
  if (next < n && columns_[next].name == field) {
    last_found_ = next + 1;
    return next;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (SameName(columns_[i].name, field)) {
      last_found_ = i + 1;
      return i;
    }
  }
  std::string names;
  for (const Column& c : columns_) names += (names.empty() ? "" : ", ") + c.name;
  throw base::Error("Query " + QuotedQuery(query_) + " has no field " + base::Quoted(field) +
                    "' (its fields: " + names + ")");
}

std::size_t SnapshotRecordSet::CurrentRow(std::string_view field) const {
  if (IsEOF()) {
    throw base::Error("No current row in the result of " + QuotedQuery(query_) + " to use field " +
                      base::Quoted(field));
  }
  return current_;
}

ValueView SnapshotRecordSet::Stored(std::size_t row, std::size_t column) const {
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

void SnapshotRecordSet::Put(std::size_t index, const ValueView& value) {
  Cell& cell = cells_[index];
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

std::string SnapshotRecordSet::Describe(const Column& column) const {
  return (table_.empty() ? "" : table_ + ".") +
         (column.origin.empty() ? column.name : column.origin) +
         (column.declared.empty() ? "" : " (" + column.declared + ")");
}

base::Variant SnapshotRecordSet::Value(std::string_view field) const {
  const std::size_t column = Find(field);
  const std::size_t row = CurrentRow(field);
  const std::optional<RawValue>& edited = pending_[column];
  return ToVariant(edited ? edited->View() : Stored(row, column), columns_[column]);
}

int SnapshotRecordSet::Type(std::string_view field) const {
  return columns_[Find(field)].kind.type;
}

host::FieldSize SnapshotRecordSet::DefinedSize(std::string_view field) const {
  const Column& column = columns_[Find(field)];
  if (host::IsTextField(column.kind.type)) {
    host::FieldSize size;
    size.characters = column.kind.width;
    return size;
  }
  if (column.kind.type == host::kFieldNumeric) return NumericSize(column.declared);
  return {};
}

base::Variant SnapshotRecordSet::ToVariant(const ValueView& raw, const Column& column) const {
  const int type = column.kind.type;
  switch (raw.storage) {
    case Storage::kNull:
      return base::Variant::Null();
    case Storage::kText:
    case Storage::kBlob:
      if (host::IsTextField(type)) {
        std::string value;
        const std::size_t length = base::CharacterCount(raw.bytes);
        const auto width = static_cast<std::size_t>(column.kind.width);
        const bool pad = type == host::kFieldChar && length < width;
        value.reserve(raw.bytes.size() + (pad ? width - length : 0));
        value.append(raw.bytes);
        if (pad) value.append(width - length, ' ');
        return base::Variant(std::move(value));
      }
      if (IsDate(type) && raw.storage == Storage::kText) {
        if (base::Trim(raw.bytes).empty()) return base::Variant::Null();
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

RawValue SnapshotRecordSet::FromVariant(const base::Variant& value, const Column& column) const {
  if (value.IsNull()) return RawValue{};
  const int type = column.kind.type;
  const base::Locale& locale = connection_->Locale();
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

void SnapshotRecordSet::Assign(std::string_view field, const base::Variant& value) {
  const std::size_t column = Find(field);
  CurrentRow(field);
  const Column& c = columns_[column];
  if (!updatable_) {
    throw base::Error("The rows of " + QuotedQuery(query_) + " cannot be changed: " + refusal_);
  }
  if (!c.writable) {
    throw base::Error("Field '" + c.name + "' of " + QuotedQuery(query_) +
                      " is computed and cannot be changed");
  }
  // A column selected under several names shows under each what is stored.
  RawValue raw = FromVariant(value, c);
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i != column && columns_[i].writable && SameName(columns_[i].origin, c.origin)) {
      pending_[i] = raw;
    }
  }
  pending_[column] = std::move(raw);
  editing_ = true;
}

void SnapshotRecordSet::AddNew() {
  CheckOpen();
  if (!updatable_) {
    throw base::Error("No row can be added to " + QuotedQuery(query_) + ": " + refusal_);
  }
  Update();
  before_add_ = current_;
  cells_.resize(cells_.size() + columns_.size());
  rowids_.push_back(0);
  current_ = rows_++;
  adding_ = true;
}

void SnapshotRecordSet::Update() {
  CheckOpen();
  if (!adding_ && !editing_) return;
  try {
    if (adding_) {
      Insert();
    } else {
      Change();
    }
  } catch (...) {
    // The edit that could not be stored goes, whatever stopped it, so the
    // record set does not retry it on every move.
    DropEdit();
    throw;
  }
}

void SnapshotRecordSet::DropEdit() {
  if (adding_) {
    cells_.resize(cells_.size() - columns_.size());
    rowids_.pop_back();
    --rows_;
    current_ = before_add_;
  }
  EndEdit();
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
    if (!pending_[i] || (skip_unchanged && pending_[i]->View() == Stored(current_, i))) continue;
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
  for (std::size_t i = 0; i < bound.size(); ++i) {
    Bind(statement.get(), static_cast<int>(i + 1), bound[i]->View());
  }
  connection_->Step(statement.get(), what);
  rowids_[current_] = sqlite3_last_insert_rowid(connection_->Handle());
  EndEdit();
  // The row as stored, with the table's defaults, is what a later change
  // must find unchanged.
  Reread(current_);
}

void SnapshotRecordSet::Change() {
  std::string set, where;
  std::vector<ValueView> set_values, where_values;
  for (std::size_t i : ColumnsToWrite(true)) {
    const std::string name = schema::QuoteName(columns_[i].origin);
    set += (set.empty() ? "" : ", ") + name + " = ?";
    where += " AND " + name + " IS ? COLLATE BINARY";
    set_values.push_back(pending_[i]->View());
    where_values.push_back(Stored(current_, i));
  }
  if (set.empty()) return EndEdit();
  const std::string what = "update row of " + table_ + " (" + query_ + ")";
  RowWrite write(*connection_, what);
  {
    const std::string sql =
        "UPDATE " + schema::QuoteName(table_) + " SET " + set + " WHERE " + rowid_ + " = ?" + where;
    const Statement statement = connection_->Prepare(sql, what);
    int index = 1;
    for (const ValueView& v : set_values) Bind(statement.get(), index++, v);
    sqlite3_bind_int64(statement.get(), index++, rowids_[current_]);
    for (const ValueView& v : where_values) Bind(statement.get(), index++, v);
    connection_->Step(statement.get(), what);
  }
  const int changed = sqlite3_changes(connection_->Handle());
  if (changed != 1) {
    if (changed > 1) {
      throw base::Error("Updating the row of " + table_ + " read by " + QuotedQuery(query_) +
                        " would have changed " + std::to_string(changed) +
                        " rows; nothing was written");
    }
    throw base::Error("Row cannot be located for updating: the row of " + table_ + " read by " +
                      QuotedQuery(query_) +
                      " was changed or deleted by another user since it was read; " +
                      "nothing was written");
  }
  write.Keep();
  // Only now, with the statement gone, may the text buffer move.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (pending_[i]) Put(current_ * columns_.size() + i, pending_[i]->View());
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
      "SELECT " + names + " FROM " + schema::QuoteName(table_) + " WHERE " + rowid_ + " = ?", what);
  sqlite3_bind_int64(statement.get(), 1, rowids_[row]);
  if (!connection_->Step(statement.get(), what)) return;
  for (std::size_t k = 0; k < read.size(); ++k) {
    Put(row * columns_.size() + read[k], ColumnView(statement.get(), static_cast<int>(k)));
  }
}

void SnapshotRecordSet::Close() {
  open_ = false;
  cells_.clear();
  arena_.clear();
  rowids_.clear();
  rows_ = 0;
  pending_.assign(columns_.size(), std::nullopt);
  editing_ = false;
  adding_ = false;
  current_ = 0;
}

}  // namespace arv::sqlite
