// How values are kept in the SQLite files: column kinds from declared types,
// date-times as text, and the raw stored value a snapshot row remembers so an
// update can check that nobody changed it in between.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/base/datetime.h"

namespace arv::dialect {

// What a declared column type means to the system.
struct ColumnKind {
  int type = 0;    // host::FieldType code
  int width = -1;  // CHAR(n)/VARCHAR(n): n; otherwise -1
};

// The kind of a declared type such as "CHAR(10)", "numeric(6,0)", "DATETIME".
// Unknown names follow SQLite's own affinity rules.
ColumnKind KindOfDeclaredType(std::string_view declared);
// The same for the names the system's types go by; nothing for others.
std::optional<ColumnKind> KnownDeclaredType(std::string_view declared);

std::string StoredDateTime(base::DateTime value);  // "YYYY-MM-DD HH:MM:SS"
std::string StoredDate(base::DateTime value);      // "YYYY-MM-DD"

// How SQLite stored a value.
enum class Storage : std::uint8_t { kNull, kInteger, kReal, kText, kBlob };

// A stored value seen without owning it: the bytes of a text or a blob live
// elsewhere and must outlive the view.
struct ValueView {
  Storage storage = Storage::kNull;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view bytes;
  bool operator==(const ValueView&) const = default;
};

// A value that owns its bytes: one assigned to a row and not yet written.
struct RawValue {
  Storage storage = Storage::kNull;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;

  static RawValue Integer(std::int64_t v) { return {Storage::kInteger, v, 0, {}}; }
  static RawValue Real(double v) { return {Storage::kReal, 0, v, {}}; }
  static RawValue Text(std::string v) { return {Storage::kText, 0, 0, std::move(v)}; }
  ValueView View() const { return {storage, integer, real, bytes}; }
};

}  // namespace arv::dialect
