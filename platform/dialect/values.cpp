/*
 * Maps a declared column type to the system's field kind and, for character types, a width, and
 * formats date-times as the text the SQLite files store. KindOfDeclaredType first tries the exact
 * names that KnownDeclaredType recognises. Only when none matches does it fall back to substring
 * tests in the order SQLite's affinity rules use, so an unknown name still gets a kind.
 */
#include "platform/dialect/values.h"

#include <cstdio>
#include <optional>

#include "src/base/variant.h"
#include "src/host/records.h"

namespace arv::dialect {

namespace {

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The n of "CHAR(n)"; -1 when there is none.
int Width(const std::string& declared) {
  // Reads the digits after the first '(' and skips blanks before them, so "NUMERIC(6,0)" gives 6
  // and "CHAR( 10)" gives 10. Once the width passes 100,000,000 it gives -1, so the next
  // multiplication cannot overflow an int.
  const std::size_t open = declared.find('(');
  if (open == std::string::npos) return -1;
  int width = 0;
  bool any = false;
  std::size_t i = open + 1;
  while (i < declared.size() && declared[i] == ' ') ++i;
  for (; i < declared.size() && declared[i] >= '0' && declared[i] <= '9'; ++i) {
    width = width * 10 + (declared[i] - '0');
    any = true;
    if (width > 1'000'000'000 / 10) return -1;
  }
  return any ? width : -1;
}

}  // namespace

std::optional<ColumnKind> KnownDeclaredType(std::string_view declared) {
  // Only the part before '(' names the type, trimmed of blanks, so "varchar (20)" is VARCHAR with
  // width 20.
  const std::string upper = base::UCase(base::Trim(declared));
  const std::string name = base::Trim(upper.substr(0, upper.find('(')));
  const int width = Width(upper);
  if (name == "CHAR" || name == "CHARACTER" || name == "NCHAR") {
    // A CHAR without a width counts as one character wide. A VARCHAR without one keeps -1.
    return ColumnKind{host::kFieldChar, width < 0 ? 1 : width};
  }
  if (name == "VARCHAR" || name == "NVARCHAR" || name == "VARYING CHARACTER") {
    return ColumnKind{host::kFieldVarChar, width};
  }
  if (name == "TEXT" || name == "MEMO" || name == "CLOB" || name == "BLOB") {
    return ColumnKind{host::kFieldLongVarChar};
  }
  if (name == "SMALLINT") return ColumnKind{host::kFieldSmallInt};
  if (name == "INTEGER" || name == "INT") return ColumnKind{host::kFieldInteger};
  if (name == "NUMERIC" || name == "DECIMAL") return ColumnKind{host::kFieldNumeric};
  if (name == "DOUBLE" || name == "DOUBLE PRECISION" || name == "REAL" || name == "FLOAT") {
    return ColumnKind{host::kFieldDouble};
  }
  if (name == "DATETIME" || name == "TIMESTAMP") return ColumnKind{host::kFieldDbTimeStamp};
  if (name == "DATE") return ColumnKind{host::kFieldDbDate};
  if (name == "LOGICAL" || name == "BOOLEAN" || name == "BOOL" || name == "BIT") {
    return ColumnKind{host::kFieldBoolean};
  }
  return std::nullopt;
}

ColumnKind KindOfDeclaredType(std::string_view declared) {
  if (const std::optional<ColumnKind> known = KnownDeclaredType(declared)) return *known;
  const std::string upper = base::UCase(base::Trim(declared));
  const std::string name = base::Trim(upper.substr(0, upper.find('(')));
  // SQLite's affinity rules, for types another program may have declared.
  if (Contains(name, "INT")) return {host::kFieldInteger};
  if (Contains(name, "CHAR") || Contains(name, "CLOB") || Contains(name, "TEXT")) {
    return {host::kFieldVarChar, Width(upper)};
  }
  if (Contains(name, "REAL") || Contains(name, "FLOA") || Contains(name, "DOUB")) {
    return {host::kFieldDouble};
  }
  // An empty declaration becomes variable text with no width. Any other name left over, such as
  // "MONEY", becomes numeric.
  if (name.empty()) return {host::kFieldVarChar};
  return {host::kFieldNumeric};
}

std::string StoredDateTime(base::DateTime value) {
  return base::FormatDate(value, "yyyy-mm-dd hh:nn:ss");
}

std::string StoredDate(base::DateTime value) {
  return base::FormatDate(value, "yyyy-mm-dd");
}

}  // namespace arv::dialect
