#include "platform/odbc/record_set.h"

#include <cmath>
#include <map>

#include "platform/odbc/api.h"
#include "platform/odbc/wide.h"
#include "src/base/text.h"
#include "src/base/variant.h"
#include "src/host/records.h"

namespace arv::odbc {

namespace {

using dialect::SelectItem;
using dialect::Storage;
using dialect::ValueView;

bool Succeeded(SQLRETURN rc) {
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

bool IsNumber(int type) {
  return type == host::kFieldSmallInt || type == host::kFieldInteger ||
         type == host::kFieldBoolean || type == host::kFieldNumeric || type == host::kFieldDouble;
}

// The kind of an ODBC SQL type, for a type name this system does not know.
dialect::ColumnKind KindOfSqlType(SQLSMALLINT type) {
  switch (type) {
    case SQL_CHAR:
    case SQL_WCHAR:
      return {host::kFieldChar, 1};
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      return {host::kFieldLongVarChar};
    case SQL_SMALLINT:
    case SQL_TINYINT:
      return {host::kFieldSmallInt};
    case SQL_INTEGER:
      return {host::kFieldInteger};
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_BIGINT:
      return {host::kFieldNumeric};
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_REAL:
      return {host::kFieldDouble};
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return {host::kFieldDbTimeStamp};
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return {host::kFieldDbDate};
    case SQL_BIT:
      return {host::kFieldBoolean};
    default:
      return {host::kFieldVarChar};
  }
}

// A column's kind from the type name the driver reports, and its width or
// digits from the size it reports where the name carries none: the SQLite
// driver says "char" and 10 for CHAR(10), and reports it as SQL_VARCHAR.
snapshot::Column DescribeColumn(SQLHSTMT statement, SQLUSMALLINT index, std::string_view query,
                                const Statement& owner, bool sqlite) {
  std::u16string name(256, u'\0');
  SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  if (!Succeeded(SQLDescribeColW(statement, index, Wide(name),
                                 static_cast<SQLSMALLINT>(name.size()), &name_length, &type, &size,
                                 &digits, &nullable))) {
    owner.Fail(query);
  }
  name.resize(std::min<std::size_t>(static_cast<std::size_t>(name_length), name.size() - 1));
  std::u16string type_name(128, u'\0');
  SQLSMALLINT bytes = 0;
  if (!Succeeded(SQLColAttributeW(statement, index, SQL_DESC_TYPE_NAME, Wide(type_name),
                                  static_cast<SQLSMALLINT>(type_name.size() * sizeof(char16_t)),
                                  &bytes, nullptr))) {
    owner.Fail(query);
  }
  type_name.resize(std::min<std::size_t>(static_cast<std::size_t>(bytes) / sizeof(char16_t),
                                         type_name.size() - 1));
  snapshot::Column column;
  column.name = Utf8(name);
  column.declared = base::Trim(Utf8(type_name));
  if (sqlite) {
    // SQLite's own declared types, read as the SQLite adapter reads them; a
    // column without one is typed by its values.
    if (column.declared.empty()) return column;
    column.kind = dialect::KindOfDeclaredType(column.declared);
  } else if (const auto known = dialect::KnownDeclaredType(column.declared)) {
    column.kind = *known;
  } else {
    column.kind = KindOfSqlType(type);
  }
  const bool sized = column.declared.find('(') == std::string::npos && size > 0 && size < 1000000;
  const int kind = column.kind.type;
  if (sized && (kind == host::kFieldChar || kind == host::kFieldVarChar)) {
    column.declared += "(" + std::to_string(size) + ")";
    column.kind.width = static_cast<int>(size);
  } else if (sized && kind == host::kFieldNumeric && size < 1000) {
    column.declared += "(" + std::to_string(size) + "," + std::to_string(digits) + ")";
  }
  return column;
}

// One value of the current row, in the form the snapshot keeps: numbers as
// numbers, everything else (date-times included, in their canonical text) as
// UTF-8 text in `text`.
ValueView Read(const Statement& owner, SQLUSMALLINT index, int type, std::string_view query,
               std::u16string& buffer, std::string& text) {
  auto* statement = static_cast<SQLHSTMT>(owner.Handle());
  ValueView value;
  SQLLEN indicator = 0;
  if (IsNumber(type)) {
    double number = 0;
    if (!Succeeded(
            SQLGetData(statement, index, SQL_C_DOUBLE, &number, sizeof number, &indicator))) {
      owner.Fail(query);
    }
    if (indicator == SQL_NULL_DATA) return value;
    const bool whole =
        type == host::kFieldSmallInt || type == host::kFieldInteger || type == host::kFieldBoolean;
    if (whole && number == std::trunc(number) && std::fabs(number) < 9.0e15) {
      value.storage = Storage::kInteger;
      value.integer = static_cast<std::int64_t>(number);
    } else {
      value.storage = Storage::kReal;
      value.real = number;
    }
    return value;
  }
  // Long texts come in pieces.
  constexpr std::size_t kPiece = 2048;
  buffer.resize(kPiece);
  std::u16string whole;
  for (;;) {
    const SQLRETURN rc = SQLGetData(statement, index, SQL_C_WCHAR, Wide(buffer),
                                    static_cast<SQLLEN>(kPiece * sizeof(char16_t)), &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!Succeeded(rc)) owner.Fail(query);
    if (indicator == SQL_NULL_DATA) return value;
    const std::size_t fits = kPiece - 1;
    const std::size_t got =
        indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) / sizeof(char16_t) > fits
            ? fits
            : static_cast<std::size_t>(indicator) / sizeof(char16_t);
    whole.append(buffer, 0, got);
    if (rc == SQL_SUCCESS) break;
  }
  text = Utf8(whole);
  value.storage = Storage::kText;
  value.bytes = text;
  return value;
}

// Rows of a table told apart by the values read, with a margin for numbers:
// a driver may pass a double through its text.
constexpr double kMargin = 1e-13;

// Whether a column takes part in finding its row. Long texts are left out
// unless they are what changes, and so are columns without a declared type,
// whose values the driver gives as text whatever SQLite stored.
bool Compared(const snapshot::Column& column) {
  return column.writable && !column.declared.empty() && column.kind.type != host::kFieldLongVarChar;
}

// Each table column once: the first result column that shows it.
bool FirstOfItsColumn(const std::vector<snapshot::Column>& columns, std::size_t i) {
  for (std::size_t k = 0; k < i; ++k) {
    if (columns[k].writable && base::EqualsIgnoreCase(columns[k].origin, columns[i].origin)) {
      return false;
    }
  }
  return true;
}

// The declared types of a table's columns, by lower-case name, as the
// driver's catalogue gives them: the SQLite driver reports a result
// column's type without its digits ("numeric" for NUMERIC(6,2)), its
// catalogue the type as declared.
std::map<std::string, std::string> DeclaredTypes(const Connection& connection,
                                                 const std::string& table, std::string_view query) {
  std::map<std::string, std::string> types;
  Statement statement(connection);
  auto* handle = static_cast<SQLHSTMT>(statement.Handle());
  std::u16string name = Utf16(table);
  if (!Succeeded(SQLColumnsW(handle, nullptr, 0, nullptr, 0, Wide(name),
                             static_cast<SQLSMALLINT>(name.size()), nullptr, 0))) {
    statement.Fail(query);
  }
  std::u16string buffer;
  std::string owner, column, type;
  // The name is a search pattern, in which '_' stands for any character:
  // only the rows of the table itself count.
  constexpr SQLUSMALLINT kTableName = 3, kColumnName = 4, kTypeName = 6;
  while (statement.Fetch(query)) {
    const ValueView o = Read(statement, kTableName, host::kFieldVarChar, query, buffer, owner);
    const ValueView c = Read(statement, kColumnName, host::kFieldVarChar, query, buffer, column);
    const ValueView t = Read(statement, kTypeName, host::kFieldVarChar, query, buffer, type);
    if (o.storage == Storage::kText && base::EqualsIgnoreCase(o.bytes, table) &&
        c.storage == Storage::kText && t.storage == Storage::kText) {
      types[base::LCase(c.bytes)] = base::Trim(t.bytes);
    }
  }
  return types;
}

// Ends a write that had to run in a transaction of its own: undone unless kept.
class OwnTransaction {
 public:
  explicit OwnTransaction(Connection& connection)
      : connection_(connection), own_(!connection.InTransaction()) {
    if (own_) connection_.Begin();
  }
  ~OwnTransaction() {
    if (own_ && connection_.InTransaction()) {
      try {
        connection_.Rollback();
      } catch (const base::Error&) {
        // The error that ended the write is the one to report.
      }
    }
  }
  OwnTransaction(const OwnTransaction&) = delete;
  OwnTransaction& operator=(const OwnTransaction&) = delete;
  void Keep() {
    if (own_) connection_.Commit();
  }

 private:
  Connection& connection_;
  bool own_;
};

}  // namespace

void OdbcRecordSet::Load(std::shared_ptr<Connection> connection, const std::string& query) {
  Start(query, connection->Locale());
  connection_ = std::move(connection);
  const dialect::Translation translation =
      dialect::TranslateQuery(query, connection_->Dialect(), &connection_->Locale());
  std::map<std::string, std::string> declared;
  if (connection_->IsSqlite()) {
    // The driver describes a result before SQLite has noticed that another
    // program changed the tables; any statement that reads the file first
    // makes it read them anew.
    Statement(*connection_).Execute("SELECT 1 FROM sqlite_master LIMIT 1", query);
    if (translation.single_table) declared = DeclaredTypes(*connection_, translation.table, query);
  }
  Statement statement(*connection_);
  statement.Execute(translation.plain_sql, query);
  const long count = statement.Columns(query);
  if (count == 0) {
    throw base::Error("Query " + dialect::QuotedQuery(query) + " would change " +
                      connection_->Shown() + ": only a select can be run as a record source");
  }
  auto* handle = static_cast<SQLHSTMT>(statement.Handle());
  const std::vector<dialect::ResultColumn> items =
      dialect::ResultColumns(translation, static_cast<int>(count));
  std::vector<snapshot::Column> columns;
  for (long i = 0; i < count; ++i) {
    const auto index = static_cast<SQLUSMALLINT>(i + 1);
    snapshot::Column column =
        DescribeColumn(handle, index, query, statement, connection_->IsSqlite());
    const dialect::ResultColumn& item = items[static_cast<std::size_t>(i)];
    if (translation.single_table && item.item != SelectItem::kExpression) {
      column.origin = item.column.empty() ? column.name : item.column;
      // A driver that names each column's table confirms it is the one.
      std::u16string table(256, u'\0');
      SQLSMALLINT bytes = 0;
      if (Succeeded(SQLColAttributeW(handle, index, SQL_DESC_BASE_TABLE_NAME, Wide(table),
                                     static_cast<SQLSMALLINT>(table.size() * sizeof(char16_t)),
                                     &bytes, nullptr))) {
        table.resize(std::min<std::size_t>(static_cast<std::size_t>(bytes) / sizeof(char16_t),
                                           table.size() - 1));
      } else {
        table.clear();
      }
      column.writable = table.empty() || base::EqualsIgnoreCase(Utf8(table), translation.table);
      const auto type = declared.find(base::LCase(column.origin));
      if (column.writable && type != declared.end() && !type->second.empty()) {
        column.declared = type->second;
        column.kind = dialect::KindOfDeclaredType(column.declared);
      }
    }
    columns.push_back(std::move(column));
  }
  SetColumns(columns);
  std::u16string buffer;
  std::string text;
  while (statement.Fetch(query)) {
    for (long i = 0; i < count; ++i) {
      Append(Read(statement, static_cast<SQLUSMALLINT>(i + 1),
                  columns[static_cast<std::size_t>(i)].kind.type, query, buffer, text));
    }
  }
  SetTable(translation.table,
           translation.single_table ? "" : "only a plain select from one table can");
  Open();
}

std::string OdbcRecordSet::Where(const std::vector<std::size_t>& columns,
                                 const std::vector<ValueView>& values,
                                 std::vector<Parameter>& parameters) const {
  std::string where;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const snapshot::Column& column = Columns()[columns[k]];
    const ValueView& value = values[k];
    const std::string name = connection_->Name(column.origin);
    where += where.empty() ? " WHERE " : " AND ";
    if (value.storage == Storage::kNull) {
      where += name + " IS NULL";
    } else if (value.storage == Storage::kReal) {
      const double margin = std::fabs(value.real) * kMargin;
      where += name + " BETWEEN ? AND ?";
      ValueView low = value, high = value;
      low.real -= margin;
      high.real += margin;
      parameters.push_back(connection_->Bind(low, column.kind.type));
      parameters.push_back(connection_->Bind(high, column.kind.type));
    } else {
      where += name + " = ?";
      parameters.push_back(connection_->Bind(value, column.kind.type));
    }
  }
  return where;
}

void OdbcRecordSet::Insert(const std::vector<std::size_t>& columns) {
  std::string names, marks;
  std::vector<Parameter> parameters;
  for (std::size_t i : columns) {
    names += (names.empty() ? "" : ", ") + connection_->Name(Columns()[i].origin);
    marks += marks.empty() ? "?" : ", ?";
    parameters.push_back(connection_->Bind(Pending(i).View(), Columns()[i].kind.type));
  }
  const std::string what = "add new row to " + Table() + " (" + Query() + ")";
  Statement statement(*connection_);
  statement.Execute(
      "INSERT INTO " + connection_->Name(Table()) +
          (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + marks + ")"),
      what, std::move(parameters));
}

void OdbcRecordSet::Change(const std::vector<std::size_t>& columns) {
  std::string set;
  std::vector<Parameter> parameters;
  for (std::size_t i : columns) {
    set += (set.empty() ? "" : ", ") + connection_->Name(Columns()[i].origin) + " = ?";
    parameters.push_back(connection_->Bind(Pending(i).View(), Columns()[i].kind.type));
  }
  // The row is the one that still holds what was read in its columns.
  std::vector<std::size_t> found;
  std::vector<ValueView> read;
  for (std::size_t i = 0; i < Columns().size(); ++i) {
    bool changing = false;
    for (std::size_t c : columns) changing = changing || c == i;
    if ((Compared(Columns()[i]) || changing) && FirstOfItsColumn(Columns(), i)) {
      found.push_back(i);
      read.push_back(Stored(Current(), i));
    }
  }
  const std::string what = "update row of " + Table() + " (" + Query() + ")";
  const std::string sql =
      "UPDATE " + connection_->Name(Table()) + " SET " + set + Where(found, read, parameters);
  // More than one row found must leave them all as they were.
  OwnTransaction transaction(*connection_);
  Statement statement(*connection_);
  statement.Execute(sql, what, std::move(parameters));
  const long changed = statement.RowCount(what);
  if (changed != 1) NotOneRow(changed);
  transaction.Keep();
}

void OdbcRecordSet::Reread() {
  // The new row is found by what was stored in it; when that does not tell
  // it apart, the values assigned stay as they are.
  std::string names;
  std::vector<std::size_t> read, found;
  std::vector<ValueView> stored;
  for (std::size_t i = 0; i < Columns().size(); ++i) {
    if (!Columns()[i].writable || !FirstOfItsColumn(Columns(), i)) continue;
    names += (names.empty() ? "" : ", ") + connection_->Name(Columns()[i].origin);
    read.push_back(i);
    const ValueView value = Stored(Current(), i);
    if (value.storage != Storage::kNull && Compared(Columns()[i])) {
      found.push_back(i);
      stored.push_back(value);
    }
  }
  if (read.empty() || found.empty()) return;
  std::vector<Parameter> parameters;
  const std::string where = Where(found, stored, parameters);
  const std::string what = "read back the new row of " + Table();
  Statement statement(*connection_);
  statement.Execute("SELECT " + names + " FROM " + connection_->Name(Table()) + where, what,
                    std::move(parameters));
  if (!statement.Fetch(what)) return;
  std::vector<std::string> texts(read.size());
  std::vector<ValueView> values;
  std::u16string buffer;
  for (std::size_t k = 0; k < read.size(); ++k) {
    values.push_back(Read(statement, static_cast<SQLUSMALLINT>(k + 1), Columns()[read[k]].kind.type,
                          what, buffer, texts[k]));
  }
  if (statement.Fetch(what)) return;
  for (std::size_t k = 0; k < read.size(); ++k) {
    // Every result column that shows this table column.
    for (std::size_t i = 0; i < Columns().size(); ++i) {
      if (Columns()[i].writable &&
          base::EqualsIgnoreCase(Columns()[i].origin, Columns()[read[k]].origin)) {
        Put(Current(), i, values[k]);
      }
    }
  }
}

}  // namespace arv::odbc
