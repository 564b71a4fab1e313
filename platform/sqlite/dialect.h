// Translation of the system's SQL dialect (that of the xBase ODBC driver it
// was written for) into SQLite's. Works on tokens, so nothing inside a text
// literal is ever rewritten.
#pragma once

#include <string>
#include <string_view>

namespace arv::sqlite {

struct Translation {
  std::string sql;
  // The same select without the rowid, for when the table has none (a view,
  // a table WITHOUT ROWID).
  std::string plain_sql;
  // A select from one table, with nothing that merges rows: its rows can be
  // changed. The SQLite text then ends its select list with the table's
  // rowid, which the record set keeps to itself.
  bool single_table = false;
  std::string table;  // that table's name, as written
};

// Raises an error naming the query when it cannot be translated.
Translation TranslateQuery(std::string_view query);

// The functions the translated text relies on that SQLite lacks.
inline constexpr char kBetweenFunction[] = "vfp_between";
inline constexpr char kContainsFunction[] = "vfp_contains";
inline constexpr char kPlusFunction[] = "vfp_plus";
inline constexpr char kRowidColumn[] = "arv_rowid_";

}  // namespace arv::sqlite
