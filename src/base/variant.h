// The variant value that flows between the record sources, the CAD host and
// the dialogs, and the conversions of the runtime the system was written
// for: CStr, CInt, CLng, CDbl, CDate, CBool and Val. The conversions that
// depend on the user's settings take a Locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "src/base/datetime.h"
#include "src/base/locale.h"

namespace arv::base {

struct EmptyValue {
  bool operator==(const EmptyValue&) const = default;
};
struct NullValue {
  bool operator==(const NullValue&) const = default;
};

// The runtime's type numbers (VarType).
enum class VarType : int {
  kEmpty = 0,
  kNull = 1,
  kInteger = 2,
  kLong = 3,
  kDouble = 5,
  kDate = 7,
  kString = 8,
  kBoolean = 11,
};

class Variant {
 public:
  using Storage = std::variant<EmptyValue, NullValue, std::int16_t, std::int32_t, double,
                               std::string, DateTime, bool>;

  Variant() = default;
  Variant(EmptyValue) {}
  Variant(NullValue v) : value_(v) {}
  Variant(std::int16_t v) : value_(v) {}
  Variant(std::int32_t v) : value_(v) {}
  Variant(double v) : value_(v) {}
  // Texts are made in place: record sources make one for every text they read.
  Variant(std::string v) : value_(std::in_place_type<std::string>, std::move(v)) {}
  Variant(std::string_view v) : value_(std::in_place_type<std::string>, v) {}
  Variant(const char* v) : value_(std::in_place_type<std::string>, v) {}
  Variant(DateTime v) : value_(v) {}
  Variant(bool v) : value_(v) {}

  static Variant Null() { return Variant(NullValue{}); }

  VarType Type() const;
  bool IsEmpty() const { return std::holds_alternative<EmptyValue>(value_); }
  bool IsNull() const { return std::holds_alternative<NullValue>(value_); }
  bool IsNumeric() const;  // integer, long, double (not text, not date)
  const Storage& Value() const { return value_; }

  template <typename T>
  const T* As() const {
    return std::get_if<T>(&value_);
  }

  bool operator==(const Variant&) const = default;

 private:
  Storage value_;
};

// Round to the nearest whole number, an exact half to the even neighbour.
double RoundHalfEven(double value);

// The runtime's Val: the number at the start of a text. Blanks, tabs and line
// feeds are skipped anywhere, only '.' is a decimal point, &H and &O give hex
// and octal (16-bit unless a trailing & makes them long); 0 when the text does
// not start with a number. Too small for a double is 0, too large Overflow.
double Val(std::string_view text);

// A double as text: up to 15 significant digits, the locale's decimal
// separator, no exponent between 1E-15 and 1E+15. NaN and the infinities,
// which the runtime cannot hold, raise Overflow.
std::string FormatNumber(double value, const Locale& locale);

// A text as a number under the locale: optional blanks and sign, digits, the
// locale's decimal separator, an optional exponent. Nothing else may follow.
// Throws a type mismatch when the text is no number.
double ParseNumber(std::string_view text, const Locale& locale);

// A text as a date-time under the locale: the locale's day-month order (or
// year first when the first part has four digits), separators '-', '/' or
// '.', an optional time h:mm[:ss] [AM|PM]; a time alone is on the zero date.
// Throws a type mismatch naming the text when it is no date.
DateTime ParseDate(std::string_view text, const Locale& locale);

std::string CStr(const Variant& value, const Locale& locale);
double CDbl(const Variant& value, const Locale& locale);
std::int16_t CInt(const Variant& value, const Locale& locale);
std::int32_t CLng(const Variant& value, const Locale& locale);
DateTime CDate(const Variant& value, const Locale& locale);
bool CBool(const Variant& value, const Locale& locale);

// Days and fraction of the day, the runtime's numeric view of a date-time
// (negative dates count the fraction away from zero, as the runtime does).
double DateToDouble(DateTime value);
DateTime DateFromDouble(double value);

// Leading and trailing blanks removed (the runtime's Trim: spaces only).
std::string Trim(std::string_view text);
std::string LCase(std::string_view text);
std::string UCase(std::string_view text);

// The characters of UTF-8 text as a column holds them and the user sees
// them: a byte that is no part of a well-formed character counts as one.
std::size_t CharacterCount(std::string_view text);

// `text` between quotes for a message. Of a longer text only the first
// `max_characters` characters, and its length: no value may drown the
// message that names it.
inline constexpr std::size_t kQuotedCharacters = 40;
std::string Quoted(std::string_view text, std::size_t max_characters = kQuotedCharacters,
                   char quote = '\'');

}  // namespace arv::base
