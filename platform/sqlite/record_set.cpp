#include "platform/sqlite/record_set.h"

#include <sqlite3.h>

#include "platform/dialect/dialect.h"
#include "src/base/error.h"
#include "src/base/text.h"
#include "src/schema/sql_text.h"

namespace arv::sqlite {

using dialect::QuotedQuery;
using dialect::RawValue;
using dialect::SelectItem;
using dialect::Storage;
using dialect::ValueView;

namespace {

// The value of a result column; its bytes are SQLite's until the next step.
// Read through sqlite3_column_value once rather than three column calls:
// the connection is used by one thread only, which that way of reading needs.
inline ValueView ColumnView(sqlite3_stmt* statement, int i) {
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

// What writing the rows of one table needs: a name of its rowid that none
// of its own columns hides (another program may have called a column
// rowid), and the columns that take a value, generated ones left out.
struct WritableTable {
  std::string rowid;  // empty when the rows cannot be written
  std::vector<std::string> columns;
  std::string refusal;  // why not, when they cannot

  bool Has(std::string_view column) const {
    for (const std::string& c : columns) {
      if (base::EqualsIgnoreCase(c, column)) return true;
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
    for (const std::string& name : names) hidden = hidden || base::EqualsIgnoreCase(name, rowid);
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
  Start(query, connection->Locale());
  rowids_.clear();
  connection_ = std::move(connection);
  const dialect::Translation translation = dialect::TranslateQuery(query);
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
  const std::vector<dialect::ResultColumn> items = dialect::ResultColumns(translation, count);
  std::vector<snapshot::Column> columns;
  for (int i = 0; i < count; ++i) {
    snapshot::Column column;
    column.name = sqlite3_column_name(st, i);
    const char* declared = sqlite3_column_decltype(st, i);
    const char* origin = sqlite3_column_origin_name(st, i);
    const char* table = sqlite3_column_table_name(st, i);
    const char* database = sqlite3_column_database_name(st, i);
    column.declared = declared != nullptr ? declared : "";
    if (declared != nullptr) column.kind = dialect::KindOfDeclaredType(declared);
    if (origin != nullptr) column.origin = origin;
    // SQLite names the origin of a sub-select's column too: only the items
    // that name a column of the table itself are its columns.
    column.writable =
        with_rowid && items[static_cast<std::size_t>(i)].item != SelectItem::kExpression &&
        origin != nullptr && table != nullptr && base::EqualsIgnoreCase(table, translation.table) &&
        database != nullptr && std::string_view(database) == "main" && writable.Has(origin);
    columns.push_back(std::move(column));
  }
  SetColumns(std::move(columns));
  for (; row; row = connection_->Step(st, query)) {
    for (int i = 0; i < count; ++i) Append(ColumnView(st, i));
    if (with_rowid) rowids_.push_back(sqlite3_column_int64(st, count));
  }
  SetTable(translation.table, writable.refusal);
  Open();
}

void SnapshotRecordSet::Insert(const std::vector<std::size_t>& columns) {
  std::string names, marks;
  for (std::size_t i : columns) {
    names += (names.empty() ? "" : ", ") + schema::QuoteName(Columns()[i].origin);
    marks += marks.empty() ? "?" : ", ?";
  }
  const std::string what = "add new row to " + Table() + " (" + Query() + ")";
  const Statement statement = connection_->Prepare(
      "INSERT INTO " + schema::QuoteName(Table()) +
          (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + marks + ")"),
      what);
  int index = 1;
  for (std::size_t i : columns) Bind(statement.get(), index++, Pending(i).View());
  connection_->Step(statement.get(), what);
  rowids_.resize(Rows());
  rowids_[Current()] = sqlite3_last_insert_rowid(connection_->Handle());
}

void SnapshotRecordSet::Change(const std::vector<std::size_t>& columns) {
  std::string set, where;
  for (std::size_t i : columns) {
    const std::string name = schema::QuoteName(Columns()[i].origin);
    set += (set.empty() ? "" : ", ") + name + " = ?";
    where += " AND " + name + " IS ? COLLATE BINARY";
  }
  const std::string what = "update row of " + Table() + " (" + Query() + ")";
  RowWrite write(*connection_, what);
  {
    const std::string sql = "UPDATE " + schema::QuoteName(Table()) + " SET " + set + " WHERE " +
                            rowid_ + " = ?" + where;
    const Statement statement = connection_->Prepare(sql, what);
    int index = 1;
    for (std::size_t i : columns) Bind(statement.get(), index++, Pending(i).View());
    sqlite3_bind_int64(statement.get(), index++, rowids_[Current()]);
    for (std::size_t i : columns) Bind(statement.get(), index++, Stored(Current(), i));
    connection_->Step(statement.get(), what);
  }
  const int changed = sqlite3_changes(connection_->Handle());
  if (changed != 1) NotOneRow(changed);
  write.Keep();
}

void SnapshotRecordSet::Reread() {
  std::string names;
  std::vector<std::size_t> read;
  for (std::size_t i = 0; i < Columns().size(); ++i) {
    if (!Columns()[i].writable) continue;
    names += (names.empty() ? "" : ", ") + schema::QuoteName(Columns()[i].origin);
    read.push_back(i);
  }
  if (read.empty()) return;
  const std::string what = "read back the new row of " + Table();
  const Statement statement = connection_->Prepare(
      "SELECT " + names + " FROM " + schema::QuoteName(Table()) + " WHERE " + rowid_ + " = ?",
      what);
  sqlite3_bind_int64(statement.get(), 1, rowids_[Current()]);
  if (!connection_->Step(statement.get(), what)) return;
  for (std::size_t k = 0; k < read.size(); ++k) {
    Put(Current(), read[k], ColumnView(statement.get(), static_cast<int>(k)));
  }
}

void SnapshotRecordSet::Close() {
  rowids_.clear();
  Snapshot::Close();
}

}  // namespace arv::sqlite
