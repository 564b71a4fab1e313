// The connection texts the system builds for its two databases, and the
// SQLite file each one names.
#pragma once

#include <string>
#include <string_view>

namespace arv::dialect {

struct ConnectionTarget {
  enum class Kind { kContainer, kFreeTables };
  Kind kind = Kind::kContainer;
  std::string source_db;      // SourceDB as given
  std::string database_file;  // the SQLite file to open
};

// Parses "Driver={...};UID=;PWD=;SourceDB=...;SourceType=DBC|DBF;..." and
// checks every option against what this driver can honour. Raises an error
// naming the text (and the path, for a missing or wrong database file).
// Opens nothing and creates nothing.
ConnectionTarget ParseConnectionText(std::string_view text);

// The name of the SQLite file that holds a folder's free tables.
inline constexpr char kFreeTablesFile[] = "freetables.db";

}  // namespace arv::dialect
