/*
 * Decides, before anything is assigned, whether a column would take a value, and returns a Dutch
 * message naming the field or an empty string. Refusal reads the column's type and defined size
 * from the record set and then branches. Text is checked by character count against the width, and
 * dates by whether the locale converts them. Booleans pass. Whole-number types are checked for a
 * fraction and for the 16- or 32-bit range, and other numbers against precision and scale.
 * NumericValue reads a number box's text with the locale's decimal separator.
 */
#include "src/save/column_check.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "src/base/error.h"

namespace arv::save {

namespace {

// Characters, not bytes: the columns count what the user sees (UTF-8).
std::size_t Characters(std::string_view text) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "één" is 5 bytes but 3
  // characters.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool IsDate(int type) {
  return type == host::kFieldDbTimeStamp || type == host::kFieldDbDate || type == host::kFieldDate;
}

std::string OutOfRange(std::string_view field, const std::string& shown, double low, double high,
                       const base::Locale& locale) {
  return std::string(field) + " " + shown + " valt buiten het bereik van " +
         base::FormatNumber(low, locale) + " tot en met " + base::FormatNumber(high, locale);
}

std::string TextRefusal(const std::string& text, std::string_view field, int width) {
  // A negative width accepts any text.
  if (width < 0) return {};
  std::size_t length = Characters(text);
  // Blanks past the width are padding the column drops, as a value read
  // back padded has them.
  std::size_t end = text.size();
  // With width 3, "abc  " drops two trailing blanks, reaches length 3 and passes; "abcd " drops
  // one blank and is refused as 4 characters.
  while (length > static_cast<std::size_t>(width) && end > 0 && text[end - 1] == ' ') {
    --end;
    --length;
  }
  if (length <= static_cast<std::size_t>(width)) return {};
  return std::string(field) + " is te lang: " + std::to_string(length) + " tekens, er passen er " +
         std::to_string(width) + " in";
}

}  // namespace

std::string Refusal(const host::RecordSet& rows, std::string_view column,
                    const base::Variant& value, std::string_view field,
                    const base::Locale& locale) {
  // Null and empty values pass without the column being looked at.
  if (value.IsNull() || value.IsEmpty()) return {};
  const int type = rows.Type(column);
  const host::FieldSize size = rows.DefinedSize(column);
  const std::string text = base::CStr(value, locale);
  const std::string shown = "'" + text + "'";

  if (host::IsTextField(type)) return TextRefusal(text, field, size.characters);
  if (IsDate(type)) {
    // A value that already holds a DateTime passes without conversion.
    if (value.As<base::DateTime>() != nullptr) return {};
    // A blank string is refused as not filled in; any other non-date value must get through CDate.
    if (value.As<std::string>() != nullptr && base::Trim(text).empty()) {
      return std::string(field) + " is niet ingevuld";
    }
    try {
      base::CDate(value, locale);
    } catch (const base::Error&) {
      return std::string(field) + " " + shown + " is geen geldige datum";
    }
    return {};
  }
  if (type == host::kFieldBoolean) return {};

  double number = 0;
  try {
    number = base::CDbl(value, locale);
  } catch (const base::Error& error) {
    // An overflow gets its own message; every other conversion failure is reported as not a
    // number.
    if (error.Number() == base::kOverflow) {
      return std::string(field) + " " + shown + " is te groot voor de database";
    }
    return std::string(field) + " " + shown + " is geen getal";
  }
  if (type == host::kFieldSmallInt || type == host::kFieldInteger) {
    const bool small = type == host::kFieldSmallInt;
    const double low =
        small ? std::numeric_limits<std::int16_t>::min() : std::numeric_limits<std::int32_t>::min();
    const double high =
        small ? std::numeric_limits<std::int16_t>::max() : std::numeric_limits<std::int32_t>::max();
    // The column would round a fraction away.
    if (number != std::trunc(number)) {
      return std::string(field) + " " + shown + " moet een geheel getal zijn";
    }
    // For a smallint, 40000 is refused with the range -32768 to 32767.
    if (number < low || number > high) return OutOfRange(field, shown, low, high, locale);
    return {};
  }
  // The check runs only for a sane size; with precision 5 and scale 2 the limit is 1000, so 999.99
  // passes, 1000 is refused, and the message gives -999.99 to 999.99.
  if (size.precision > 0 && size.scale >= 0 && size.scale <= size.precision) {
    const double limit = std::pow(10.0, size.precision - size.scale);
    if (!(std::fabs(number) < limit)) {
      const double high = limit - std::pow(10.0, -size.scale);
      return OutOfRange(field, shown, -high, high, locale);
    }
  }
  return {};
}

double NumericValue(std::string_view text, const base::Locale& locale) {
  std::string read(text);
  // Under a comma locale "3,5" becomes "3.5" and reads as 3.5; a point is already what Val reads.
  std::replace(read.begin(), read.end(), locale.decimal_separator, '.');
  return base::Val(read);
}

}  // namespace arv::save
