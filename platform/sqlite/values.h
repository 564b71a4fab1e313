// How values are kept in the SQLite files: column kinds from declared types,
// date-times as text, and the raw stored value a snapshot row remembers so an
// update can check that nobody changed it in between.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/base/datetime.h"

namespace arv::sqlite {

// What a declared column type means to the system.
struct ColumnKind {
  int type = 0;    // host::FieldType code
  int width = -1;  // CHAR(n)/VARCHAR(n): n; otherwise -1
};

// The kind of a declared type such as "CHAR(10)", "numeric(6,0)", "DATETIME".
// Unknown names follow SQLite's own affinity rules.
ColumnKind KindOfDeclaredType(std::string_view declared);

// "YYYY-MM-DD HH:MM:SS" (also with 'T', without seconds, or a date alone);
// nothing when the text is no such date-time.
std::optional<base::DateTime> ParseStoredDate(std::string_view text);
std::string StoredDateTime(base::DateTime value);  // "YYYY-MM-DD HH:MM:SS"
std::string StoredDate(base::DateTime value);      // "YYYY-MM-DD"

// A value exactly as SQLite stored it.
struct Blob {
  std::string bytes;
  bool operator==(const Blob&) const = default;
};
using RawValue = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

// Text as the user sees it, in characters rather than bytes (UTF-8).
std::size_t CharacterCount(std::string_view text);

}  // namespace arv::sqlite
