// Translation of the system's SQL dialect (that of the xBase ODBC driver it
// was written for) into SQLite's. Works on tokens, so nothing inside a text
// literal is ever rewritten.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace arv::sqlite {

// What an item of a select list is: a column of the table (vc, t.vc, vc as
// x), all its columns (*, t.*), or anything else.
enum class SelectItem { kColumn, kAll, kExpression };

struct Translation {
  std::string plain_sql;
  // A select from one table, with nothing that merges rows: its rows can be
  // changed, found by the rowid that the record set keeps to itself.
  bool single_table = false;
  std::string table;  // that table's name, as written
  std::vector<SelectItem> items;
  // The select with the table's rowid as its last column, under the name
  // `rowid` that none of the table's own columns hides.
  std::string WithRowid(std::string_view rowid) const {
    return rowid_head + std::string(rowid) + rowid_tail;
  }
  std::string rowid_head, rowid_tail;
};

// A query as messages quote it: between double quotes, a long one cut.
std::string QuotedQuery(std::string_view query);

// Raises an error naming the query when it cannot be translated.
Translation TranslateQuery(std::string_view query);

// The functions the translated text relies on that SQLite lacks.
inline constexpr char kBetweenFunction[] = "vfp_between";
inline constexpr char kContainsFunction[] = "vfp_contains";
inline constexpr char kPlusFunction[] = "vfp_plus";
inline constexpr char kRowidColumn[] = "arv_rowid_";

}  // namespace arv::sqlite
