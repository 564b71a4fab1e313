/*
 * Holds one query's result as eight-byte cells in a row-major vector, with an arena for values too
 * wide for a cell, and runs the edit cycle over those rows. A subclass calls Start, SetColumns,
 * Append once per value, SetTable and then Open, which settles each column's kind and how its
 * values are shown. A read goes from Value through Find and CurrentRow to Shown, which decodes a
 * cell only as far as the column's Reading needs. Assign converts a Variant through FromVariant
 * and keeps it in pending_. Update, MoveNext and AddNew later write that edit through the
 * subclass's Insert or Change, and Keep then copies it into the cells; if writing fails, DropEdit
 * discards the edit.
 */
#include "platform/snapshot/snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/dialect/dialect.h"
#include "src/base/error.h"
#include "src/base/text.h"
#include "src/base/variant.h"

namespace arv::snapshot {

using dialect::RawValue;
using dialect::Storage;
using dialect::StoredDate;
using dialect::StoredDateTime;
using dialect::ValueView;

// The clause naming the query is left out when `query` is empty, and `waited` is given in whole
// milliseconds, as in "waited 5000 ms".
base::Error BusyError(std::string_view database, std::string_view query,
                      std::chrono::milliseconds waited) {
  const std::string what =
      query.empty() ? std::string() : " running " + dialect::QuotedQuery(query);
  return base::Error("Database " + std::string(database) + " is in use by another program" + what +
                     "; waited " + std::to_string(waited.count()) +
                     " ms. Try again when it is free.");
}

namespace {

// A number that a text column holds, as SQLite itself would show it.
template <typename Raw>
std::string NumberText(const Raw& value) {
  // Integers print in full. Reals use 15 significant digits, so 0.1 gives "0.1" and 1e20 gives
  // "1e+20"; 32 bytes hold the longest such text.
  if (value.storage() == Storage::kInteger) return std::to_string(value.integer());
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", value.real());
  return buf;
}

// A pending edit's value, read as a stored cell is.
struct PendingValue {
  // The members mirror StoredCell's so that Shown can take either. The view is held by reference
  // and must outlive this wrapper.
  const ValueView& view;
  Storage storage() const { return view.storage; }
  std::int64_t integer() const { return view.integer; }
  double real() const { return view.real; }
  std::string_view bytes() const { return view.bytes; }
};

// The digits of "NUMERIC(p,s)" or "DECIMAL(p)" (scale 0); none without them.
host::FieldSize NumericSize(std::string_view declared) {
  host::FieldSize size;
  std::size_t i = declared.find('(');
  if (i == std::string_view::npos) return size;
  // Returns -1 when no digit follows. It stops adding digits once the value reaches 1000, so
  // "12345" reads as 1234, which the precision check then rejects.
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
  // The scale may not exceed the precision, and the text must close with a parenthesis; either
  // failure leaves the size empty.
  if (scale < 0 || scale > precision || i >= declared.size() || declared[i] != ')') return size;
  size.precision = precision;
  size.scale = scale;
  return size;
}

bool IsDate(int type) {
  return type == host::kFieldDbTimeStamp || type == host::kFieldDbDate || type == host::kFieldDate;
}

// `bytes`, of `characters` characters, padded with blanks to `width` characters.
inline base::Variant Padded(std::string_view bytes, std::size_t characters, std::size_t width) {
  // `width` counts characters, not bytes, so the blanks added are `width` minus `characters`. "ab"
  // at width 5 becomes "ab   ", and the two-byte "é" at width 3 becomes its two bytes plus two
  // blanks.
  if (characters >= width) return base::Variant(bytes);
  std::string value(bytes.size() + width - characters, ' ');
  std::memcpy(value.data(), bytes.data(), bytes.size());
  return base::Variant(std::move(value));
}

// Field names are short and of many lengths: comparing them a word at a
// time, the last word overlapping the one before, takes no branch per byte.
// Asked for every value read.
bool SameName(std::string_view a, std::string_view b) {
  // Take n = 11: the loop compares bytes 0 to 7, then the last word compares bytes 3 to 10. With n
  // = 8 the loop does not run and one word at 0 covers all. Lengths 4 to 7 use two four-byte words
  // at 0 and n-4, and shorter names go byte by byte.
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const auto same = [&](std::size_t at, auto word) {
    decltype(word) other;
    std::memcpy(&word, a.data() + at, sizeof word);
    std::memcpy(&other, b.data() + at, sizeof other);
    return word == other;
  };
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (!same(i, std::uint64_t{})) return false;
    }
    return same(n - 8, std::uint64_t{});
  }
  if (n >= 4) return same(0, std::uint32_t{}) && same(n - 4, std::uint32_t{});
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

void Snapshot::Start(std::string query, const base::Locale& locale) {
  // Whatever happens next, the previous rows are gone, as with a requery.
  Close();
  // The locale is kept as a pointer, which is why it must outlive the rows.
  query_ = std::move(query);
  locale_ = &locale;
  columns_.clear();
  width_ = 0;
  showings_.clear();
  table_.clear();
  // The set stays read-only until SetTable and Open say otherwise.
  updatable_ = false;
  refusal_.clear();
}

void Snapshot::SetTable(std::string table, std::string refusal) {
  table_ = std::move(table);
  refusal_ = std::move(refusal);
}

void Snapshot::Open() {
  const std::size_t width = columns_.size();
  // The appended values are taken row after row, `width` at a time; a column-less result has no
  // rows.
  rows_ = width == 0 ? 0 : cells_.size() / width;
  for (std::size_t i = 0; i < width; ++i) {
    // A kind of 0 marks a column with no kind from the adapter.
    if (columns_[i].kind.type != 0) continue;
    // A computed column takes its kind from the first value it holds.
    columns_[i].kind = {host::kFieldVarChar};
    // The column is walked down its rows, and the first non-null value decides: an integer gives
    // Integer, a real gives Double, and text or a blob keeps VarChar. A column that is null
    // throughout stays VarChar.
    for (std::size_t k = i; k < cells_.size(); k += width) {
      const Storage storage = StoredCell{cells_[k], arena_.Data()}.storage();
      if (storage == Storage::kNull) continue;
      if (storage == Storage::kInteger) columns_[i].kind = {host::kFieldInteger};
      if (storage == Storage::kReal) columns_[i].kind = {host::kFieldDouble};
      break;
    }
  }
  showings_.clear();
  for (const Column& c : columns_) {
    const Reading reading = ReadingOf(c.kind.type);
    // Only CHAR columns pad; every other reading ignores the width.
    const auto pad_to = reading == Reading::kPadded ? static_cast<std::uint32_t>(c.kind.width) : 0;
    showings_.push_back({reading, pad_to});
  }
  updatable_ = false;
  // A single writable column is enough to allow edits; Assign still refuses each column that is
  // not writable.
  for (const Column& c : columns_) updatable_ = updatable_ || c.writable;
  // A refusal set by the adapter is kept; this text is only the default.
  if (!updatable_ && refusal_.empty()) refusal_ = "only a plain select from one table can";
  pending_.assign(width, std::nullopt);
  current_ = 0;
  open_ = true;
}

void Snapshot::NotOpen() const {
  throw base::Error("The record set of " + dialect::QuotedQuery(query_) + " is closed");
}

// A row being added is already counted, because AddNew increments rows_.
long Snapshot::RecordCount() const {
  CheckOpen();
  return static_cast<long>(rows_);
}

bool Snapshot::IsEOF() const {
  CheckOpen();
  return current_ >= rows_;
}

// When Update throws, the edit is already dropped and the row does not advance.
void Snapshot::MoveNext() {
  if (IsEOF())
    throw base::Error("Cannot move past the last row of " + dialect::QuotedQuery(query_));
  // Leaving a changed row stores it, as the optimistic cursor does.
  Update();
  ++current_;
}

std::vector<std::string> Snapshot::FieldNames() const {
  CheckOpen();
  std::vector<std::string> names;
  for (const Column& c : columns_) names.push_back(c.name);
  return names;
}

// Inline: Value asks it for every value read.
inline std::size_t Snapshot::Find(std::string_view field) const {
  CheckOpen();
  // Callers mostly read the fields in order and by their exact names: try
  // the one after the last first.
  const std::size_t n = width_;
  // Past the last column, the guess wraps to the first.
  const std::size_t next = last_found_ < n ? last_found_ : 0;
  if (next < n && SameName(columns_[next].name, field)) {
    last_found_ = next + 1;
    return next;
  }
  return FindIgnoringCase(field);
}

// The first case-insensitive match wins, and it also resets the guess for the next Find. A miss
// throws, listing every field.
std::size_t Snapshot::FindIgnoringCase(std::string_view field) const {
  const std::size_t n = columns_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (base::EqualsIgnoreCase(columns_[i].name, field)) {
      last_found_ = i + 1;
      return i;
    }
  }
  std::string names;
  for (const Column& c : columns_) names += (names.empty() ? "" : ", ") + c.name;
  throw base::Error("Query " + dialect::QuotedQuery(query_) + " has no field " +
                    base::Quoted(field) + "' (its fields: " + names + ")");
}

std::size_t Snapshot::CurrentRow(std::string_view field) const {
  CheckOpen();
  // The row is missing both at end of file and in an empty result.
  if (current_ >= rows_) NoCurrentRow(field);
  return current_;
}

void Snapshot::NoCurrentRow(std::string_view field) const {
  throw base::Error("No current row in the result of " + dialect::QuotedQuery(query_) +
                    " to use field " + base::Quoted(field));
}

void Snapshot::Put(std::size_t row, std::size_t column, const ValueView& value) {
  // The bytes a value replaces stay in the arena until the rows go.
  cells_[row * width_ + column] = CellOf(value);
}

// Capacity at least doubles, always fits the request, and is never below 4096. For example,
// capacity 4096 with 4000 used and 200 asked gives 8192. Only used bytes are copied, and the old
// buffer is freed, so views into it no longer hold.
void Snapshot::Arena::Grow(std::size_t size) {
  const std::size_t capacity = std::max({2 * capacity_, size_ + size, std::size_t{4096}});
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

void Snapshot::TooLong(std::size_t bytes) const {
  throw base::Error("A value of " + std::to_string(bytes) + " bytes in the result of " +
                    dialect::QuotedQuery(query_) + " is more than a record set holds");
}

// For table people, origin name, declared TEXT this gives "people.name (TEXT)"; a column with no
// origin is named by its result name.
std::string Snapshot::Describe(const Column& column) const {
  return (table_.empty() ? "" : table_ + ".") +
         (column.origin.empty() ? column.name : column.origin) +
         (column.declared.empty() ? "" : " (" + column.declared + ")");
}

int Snapshot::Type(std::string_view field) const {
  return columns_[Find(field)].kind.type;
}

// Text columns report their width as characters, and NUMERIC columns the digits of their
// declaration; other kinds report no size.
host::FieldSize Snapshot::DefinedSize(std::string_view field) const {
  const Column& column = columns_[Find(field)];
  if (host::IsTextField(column.kind.type)) {
    host::FieldSize size;
    size.characters = column.kind.width;
    return size;
  }
  if (column.kind.type == host::kFieldNumeric) return NumericSize(column.declared);
  return {};
}

// The first test that matches decides, and any type none of them name is read as a number.
Snapshot::Reading Snapshot::ReadingOf(int type) {
  if (type == host::kFieldChar) return Reading::kPadded;
  if (host::IsTextField(type)) return Reading::kText;
  if (IsDate(type)) return Reading::kDate;
  if (type == host::kFieldBoolean) return Reading::kBoolean;
  if (type == host::kFieldSmallInt) return Reading::kSmallInt;
  if (type == host::kFieldInteger) return Reading::kInteger;
  return Reading::kNumber;
}

// Inline: Value shows every value read through it.
template <typename Raw>
inline base::Variant Snapshot::Shown(const Raw& raw, std::size_t index) const {
  const Showing showing = showings_[index];
  const Storage storage = raw.storage();
  switch (storage) {
    // Null is shown as null whatever the column's kind.
    case Storage::kNull:
      return base::Variant::Null();
    case Storage::kText:
    case Storage::kBlob: {
      const std::string_view bytes = raw.bytes();
      if (showing.reading == Reading::kPadded) {
        return Padded(bytes, base::CharacterCount(bytes), showing.width);
      }
      // Only text is parsed as a date; a blob in a date column falls through and is returned as
      // its bytes.
      if (showing.reading == Reading::kDate && storage == Storage::kText) {
        if (const auto date = base::ParseYearFirst(bytes, base::YearFirstForm::kStored)) {
          return base::Variant(date->value);
        }
        // A blank date text reads as null rather than as an error.
        if (base::IsBlank(bytes)) return base::Variant::Null();
        throw base::Error("Column " + Describe(columns_[index]) + " holds " + base::Quoted(bytes) +
                          "', which is not a date-time (expected YYYY-MM-DD HH:MM:SS)");
      }
      // A value of another type than the column's, as SQLite lets other
      // programs store it: shown as it is rather than lost.
      return base::Variant(bytes);
    }
    case Storage::kInteger:
    case Storage::kReal:
      break;
  }
  const bool real = storage == Storage::kReal;
  switch (showing.reading) {
    // A number in a CHAR column is padded like text, so 42 in CHAR(5) shows as "42   ".
    case Reading::kPadded: {
      const std::string text = NumberText(raw);
      return Padded(text, text.size(), showing.width);
    }
    case Reading::kText:
      return base::Variant(NumberText(raw));
    case Reading::kBoolean:
      return base::Variant(real ? raw.real() != 0 : raw.integer() != 0);
    case Reading::kSmallInt:
    case Reading::kInteger:
      if (!real) {
        const std::int64_t i = raw.integer();
        // A SMALLINT value out of 16-bit range still tries 32 bits, so 70000 shows as a 32-bit
        // 70000. Beyond 32 bits, for example 5000000000, it falls to a double, as any real in an
        // integer column does.
        if (showing.reading == Reading::kSmallInt &&
            i >= std::numeric_limits<std::int16_t>::min() &&
            i <= std::numeric_limits<std::int16_t>::max()) {
          return base::Variant(static_cast<std::int16_t>(i));
        }
        if (i >= std::numeric_limits<std::int32_t>::min() &&
            i <= std::numeric_limits<std::int32_t>::max()) {
          return base::Variant(static_cast<std::int32_t>(i));
        }
      }
      break;
    case Reading::kDate:
    case Reading::kNumber:
      break;
  }
  // Date columns reach here only with numbers, which are shown as doubles.
  return base::Variant(real ? raw.real() : static_cast<double>(raw.integer()));
}

base::Variant Snapshot::Value(std::string_view field) const {
  // The field is looked up before the row, so an unknown name is reported even at end of file.
  const std::size_t column = Find(field);
  const std::size_t row = CurrentRow(field);
  // Only a row being edited has pending values to look at.
  if (editing_ || adding_) {
    if (const std::optional<RawValue>& edited = pending_[column]) {
      const ValueView view = edited->View();
      // An assigned value goes through the same Shown path, so it reads back as it will be stored.
      return Shown(PendingValue{view}, column);
    }
  }
  return Shown(At(row, column), column);
}

RawValue Snapshot::FromVariant(const base::Variant& value, const Column& column) const {
  // A null Variant is stored as NULL in any column.
  if (value.IsNull()) return RawValue{};
  const int type = column.kind.type;
  const base::Locale& locale = *locale_;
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
      // An empty value in a date column is stored as NULL.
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
      // Every kind not named above, NUMERIC among them, is stored as a real.
      default:
        return RawValue::Real(base::CDbl(value, locale));
    }
  } catch (const base::Error& e) {
    // The conversion error is rethrown naming the value and the column, with its error number
    // kept.
    const std::string shown =
        value.IsEmpty() ? "an empty value" : base::Quoted(base::CStr(value, locale));
    throw base::Error("Cannot store " + shown + " in column " + Describe(column) + ": " + e.what(),
                      e.Number());
  }
}

void Snapshot::Assign(std::string_view field, const base::Variant& value) {
  const std::size_t column = Find(field);
  // Called only to throw when there is no current row.
  CurrentRow(field);
  const Column& c = columns_[column];
  if (!updatable_) {
    throw base::Error("The rows of " + dialect::QuotedQuery(query_) +
                      " cannot be changed: " + refusal_);
  }
  if (!c.writable) {
    throw base::Error("Field '" + c.name + "' of " + dialect::QuotedQuery(query_) +
                      " is computed and cannot be changed");
  }
  // A column selected under several names shows under each what is stored.
  RawValue raw = FromVariant(value, c);
  // Other writable columns with the same origin get the same value; this is what ColumnsToWrite
  // later reduces to one write.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i != column && columns_[i].writable &&
        base::EqualsIgnoreCase(columns_[i].origin, c.origin)) {
      pending_[i] = raw;
    }
  }
  pending_[column] = std::move(raw);
  // editing_ is set while adding too; Update tests adding_ first, so an added row is inserted.
  editing_ = true;
}

void Snapshot::AddNew() {
  CheckOpen();
  if (!updatable_) {
    throw base::Error("No row can be added to " + dialect::QuotedQuery(query_) + ": " + refusal_);
  }
  // A pending edit of the current row is stored first; if that throws, no row is added.
  Update();
  before_add_ = current_;
  // New cells are zero, which is the null tag, so the added row reads all null until assigned.
  cells_.resize(cells_.size() + columns_.size());
  current_ = rows_++;
  adding_ = true;
}

void Snapshot::Update() {
  CheckOpen();
  if (!adding_ && !editing_) return;
  try {
    if (adding_) {
      // Every assigned column is written, since there is no earlier row to compare with.
      Insert(ColumnsToWrite(false));
      Keep();
      // The row as stored, with the table's defaults, is what a later change
      // must find unchanged.
      Reread();
    } else {
      const std::vector<std::size_t> changed = ColumnsToWrite(true);
      // An edit whose values all equal those read writes nothing but still ends the edit.
      if (!changed.empty()) Change(changed);
      Keep();
    }
  } catch (...) {
    // The edit that could not be stored goes, whatever stopped it, so the
    // record set does not retry it on every move.
    DropEdit();
    throw;
  }
}

void Snapshot::Keep() {
  // Only now, with the adapter's statement gone, may the text buffer move.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    // Put appends to the arena, which may move it.
    if (pending_[i]) Put(current_, i, pending_[i]->View());
  }
  EndEdit();
}

void Snapshot::DropEdit() {
  if (adding_) {
    // The added row is always the last one, so dropping its cells and one row count removes it.
    cells_.resize(cells_.size() - columns_.size());
    --rows_;
    current_ = before_add_;
  }
  EndEdit();
}

void Snapshot::EndEdit() {
  pending_.assign(columns_.size(), std::nullopt);
  editing_ = false;
  adding_ = false;
}

std::vector<std::size_t> Snapshot::ColumnsToWrite(bool skip_unchanged) const {
  // A column selected twice (handle, handle as h) is written once.
  std::vector<std::size_t> columns;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    // Unchanged means the pending view equals the stored one, compared as a ValueView.
    if (!pending_[i] || (skip_unchanged && pending_[i]->View() == Stored(current_, i))) continue;
    bool twice = false;
    for (std::size_t k : columns)
      twice = twice || base::EqualsIgnoreCase(columns_[k].origin, columns_[i].origin);
    if (!twice) columns.push_back(i);
  }
  return columns;
}

void Snapshot::NotOneRow(long changed) const {
  // Any count of one or less, such as 0, gives the row-cannot-be-located error.
  if (changed > 1) {
    throw base::Error("Updating the row of " + table_ + " read by " + dialect::QuotedQuery(query_) +
                      " would have changed " + std::to_string(changed) +
                      " rows; nothing was written");
  }
  throw base::Error("Row cannot be located for updating: the row of " + table_ + " read by " +
                    dialect::QuotedQuery(query_) +
                    " was changed or deleted by another user since it was read; " +
                    "nothing was written");
}

void Snapshot::Close() {
  open_ = false;
  cells_.clear();
  // Clear keeps the arena's buffer, so the next result reuses its capacity.
  arena_.Clear();
  rows_ = 0;
  // Columns survive closing, so pending_ keeps one slot per column.
  pending_.assign(columns_.size(), std::nullopt);
  editing_ = false;
  adding_ = false;
  current_ = 0;
}

}  // namespace arv::snapshot
