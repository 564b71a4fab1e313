// Translation of the system's SQL dialect (that of the xBase ODBC driver it
// was written for) into SQLite's, and what a query's select list says about
// the rows it returns. Works on tokens, so nothing inside a text literal is
// ever rewritten. Knows no database library: both record-source adapters use
// it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace arv::base {
struct Locale;
}

namespace arv::dialect {

// What an item of a select list is: a column of the table (vc, t.vc, vc as
// x), all its columns (*, t.*), or anything else.
enum class SelectItem { kColumn, kAll, kExpression };

// Who runs the translated text: SQLite with the dialect's functions
// registered on the connection, SQLite as it comes (a driver that owns the
// connection), or the xBase driver itself, which takes the text unchanged.
enum class Target { kSqliteWithFunctions, kStockSqlite, kUnchanged };

struct Translation {
  std::string plain_sql;
  // A select from one table, with nothing that merges rows: its rows can be
  // changed, found by the rowid that the record set keeps to itself.
  bool single_table = false;
  std::string table;  // that table's name, as written
  std::vector<SelectItem> items;
  // For each item that is a column of the table, that column's name; empty
  // for the others.
  std::vector<std::string> item_columns;
  // The select with the table's rowid as its last column, under the name
  // `rowid` that none of the table's own columns hides.
  std::string WithRowid(std::string_view rowid) const {
    return rowid_head + std::string(rowid) + rowid_tail;
  }
  std::string rowid_head, rowid_tail;
};

// What each of `count` result columns is: the kind of the item it comes
// from (a * gives columns) and, for an item that names a column, that
// column's name (empty for those of a *, which carry the table's names).
// Every column an expression when items and columns cannot be matched up.
struct ResultColumn {
  SelectItem item;
  std::string column;
};
std::vector<ResultColumn> ResultColumns(const Translation& translation, int count);

// A query as messages quote it: between double quotes, a long one cut.
std::string QuotedQuery(std::string_view query);

// Raises an error naming the query when it cannot be translated. For stock
// SQLite, `locale` is the user's date format that ttoc and dtoc without the
// argument 1 show; without one such a call is refused.
Translation TranslateQuery(std::string_view query, Target target = Target::kSqliteWithFunctions,
                           const base::Locale* locale = nullptr);

// The functions the translated text relies on that SQLite lacks.
inline constexpr char kBetweenFunction[] = "vfp_between";
inline constexpr char kContainsFunction[] = "vfp_contains";
inline constexpr char kPlusFunction[] = "vfp_plus";
inline constexpr char kRowidColumn[] = "arv_rowid_";

}  // namespace arv::dialect
