/*
 * Implements the runtime's conversions on Variant and the text parsing and formatting behind them.
 * Number parsers (Val, ParseNumber) first build a normalised string
 * "[-]digits[.digits][e[+-]digits]" and hand it to ParseDecimal, which turns an out-of-range
 * result into 0 below one and Overflow above. The C* functions visit the stored alternative; CInt
 * and CLng go through CDbl, then round half-even and check the range. Dates map to days plus a
 * fraction of a day. Errors quote the offending text through Quoted, capped by character count so
 * long values stay readable.
 */
#include "src/base/variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <regex>
#include <sstream>
#include <vector>

#include "src/base/error.h"
#include "src/base/text.h"

namespace arv::base {

namespace {

// Merges several lambdas into one visitor for std::visit; the deduction guide below lets it be
// built from the lambdas alone.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The exponent whose letter is at `at` in `s`: with its sign and digits
// appended to `clean` as "e[+-]digits" when it has digits; where it ends,
// or `at` when it has none.
std::size_t ReadExponent(std::string_view s, std::size_t at, std::string& clean) {
  std::string exponent = "e";
  std::size_t j = at + 1;
  if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
  const std::size_t digits_at = j;
  for (; j < s.size() && IsDigit(s[j]); ++j) exponent += s[j];
  // A bare letter such as "12e" or "12e+" adds nothing and leaves the position at the letter.
  // ParseNumber then sees a trailing character and rejects the text; Val ignores the position and
  // keeps 12.
  if (j == digits_at) return at;
  clean += exponent;
  return j;
}

// Whether a number in the form [-]digits[.digits][e[+-]digits] lies below 1,
// by its decimal exponent: tells an underflow from an overflow.
bool BelowOne(std::string_view clean) {
  // `e` is the position of the exponent letter, or the end when there is none.
  const std::size_t e = std::min(clean.find('e'), clean.size());
  const std::string_view mantissa = clean.substr(0, e);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  // Only zeros in the mantissa: the value is zero, so certainly below one.
  if (first == std::string_view::npos) return true;
  // Digits before the point count up, zeros after it down; both are bounded
  // by the text, the exponent is capped where no double reaches.
  long long exponent = first < point ? static_cast<long long>(point - first)
                                     : -static_cast<long long>(first - point - 1);
  long long written = 0;
  bool negative = false;
  for (std::size_t i = e + 1; i < clean.size(); ++i) {
    if (clean[i] == '-') negative = true;
    // The written exponent stops growing at 1000000, far past any double's range, so a long run of
    // digits cannot overflow the long long. The final value then still decides below or above one.
    // For "1e-400": point 1, first 0, so exponent 1; with the written -400 it becomes -399, below
    // one, so the result is 0.
    if (IsDigit(clean[i]) && written < 1000000) written = written * 10 + (clean[i] - '0');
  }
  exponent += negative ? -written : written;
  return exponent <= 0;
}

double ParseDecimal(const std::string& clean) {
  double result = 0;
  const auto [ptr, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), result);
  // Too small to hold is 0, as in the runtime's arithmetic; too large overflows.
  if (ec == std::errc::result_out_of_range) {
    if (BelowOne(clean)) return 0;
    throw OverflowError();
  }
  // Any other failure, or text that from_chars did not read to the end, yields 0 rather than an
  // error.
  if (ec != std::errc() || ptr != clean.data() + clean.size()) return 0;
  return result;
}

template <typename T>
T ToIntegerChecked(double value) {
  // NaN fails every comparison, so it is caught here before the range test.
  if (std::isnan(value)) throw OverflowError();
  // Rounding comes before the range test: 32767.4 becomes 32767 and fits, while 32767.5 rounds to
  // 32768 and overflows an Integer.
  const double rounded = RoundHalfEven(value);
  if (rounded < static_cast<double>(std::numeric_limits<T>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<T>::max())) {
    throw OverflowError();
  }
  return static_cast<T>(rounded);
}

// The bytes of the well-formed UTF-8 character at `at`; 1 for a byte that
// starts none, which the column holds all the same and which shows as a
// character of its own.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  char32_t c = 0;
  const std::size_t length = DecodeUtf8(text, at, c);
  return length == 0 ? 1 : length;
}

}  // namespace

// Maps each stored alternative to the runtime's type number.
VarType Variant::Type() const {
  return std::visit(Overloaded{[](const EmptyValue&) { return VarType::kEmpty; },
                               [](const NullValue&) { return VarType::kNull; },
                               [](std::int16_t) { return VarType::kInteger; },
                               [](std::int32_t) { return VarType::kLong; },
                               [](double) { return VarType::kDouble; },
                               [](const std::string&) { return VarType::kString; },
                               [](const DateTime&) { return VarType::kDate; },
                               [](bool) { return VarType::kBoolean; }},
                    value_);
}

bool Variant::IsNumeric() const {
  const VarType t = Type();
  return t == VarType::kInteger || t == VarType::kLong || t == VarType::kDouble;
}

double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double diff = value - floor;
  if (diff > 0.5) return floor + 1;
  if (diff < 0.5) return floor;
  // At an exact half the even neighbour wins. 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3, fmod
  // -1) gives -2.
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

double Val(std::string_view text) {
  // Drop the characters Val skips wherever they stand.
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    // Because these are stripped first, "1 2 3" reads as 123.
    if (c != ' ' && c != '\t' && c != '\n') s += c;
  }
  // An & followed by H or O starts a hexadecimal or octal literal; any other text is read as a
  // decimal number below.
  if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    const bool hex = s[1] == 'H' || s[1] == 'h';
    std::size_t i = 2;
    std::uint64_t v = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
      const char c = s[i];
      int digit;
      if (IsDigit(c)) {
        digit = c - '0';
      } else if (hex && c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (hex && c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        break;
      }
      // In octal an 8 or 9 ends the number, like any other non-digit.
      if (!hex && digit > 7) break;
      v = v * (hex ? 16 : 8) + static_cast<std::uint64_t>(digit);
      // Past 32 bits the literal cannot be held even as a long, so it overflows at once.
      if (v > 0xFFFFFFFFull) throw OverflowError();
      any = true;
    }
    // "&H" with no digits after it is 0.
    if (!any) return 0;
    // The runtime reads &H and &O literals as signed 16-bit or 32-bit values;
    // a trailing & makes the literal a long, so &HFFFF& is 65535, not -1.
    const bool long_literal = i < s.size() && s[i] == '&';
    if (v <= 0xFFFF && !long_literal) {
      // Up to four hex digits without a trailing & read as a signed 16-bit value: &HFFFF is -1,
      // &H8000 is -32768 and &H7FFF is 32767.
      return v > 0x7FFF ? static_cast<double>(v) - 65536.0 : static_cast<double>(v);
    }
    // Otherwise the value is signed 32-bit: &HFFFFFFFF is -1, while &H10000 stays 65536.
    return v > 0x7FFFFFFF ? static_cast<double>(v) - 4294967296.0 : static_cast<double>(v);
  }
  std::string clean;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') clean += '-';
    ++i;
  }
  bool digits = false;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    clean += s[i];
    digits = true;
  }
  if (i < s.size() && s[i] == '.') {
    clean += '.';
    for (++i; i < s.size() && IsDigit(s[i]); ++i) {
      clean += s[i];
      digits = true;
    }
  }
  // A sign or a point with no digit at all, as in "-" or ".", gives 0.
  if (!digits) return 0;
  // D is taken as an exponent letter as well as E.
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    ReadExponent(s, i, clean);
  }
  // "5." is handed on as "5".
  if (clean.back() == '.') clean.pop_back();
  return ParseDecimal(clean);
}

std::string FormatNumber(double value, const Locale& locale) {
  // The runtime holds no NaN or infinity: the computation that would have
  // made one overflowed.
  if (!std::isfinite(value)) throw OverflowError();
  if (value == 0) return "0";
  char buf[64];
  // The exponent is taken after rounding to 15 significant digits, so a value
  // that rounds up to 1E+15 is written like 1E+15 itself.
  std::snprintf(buf, sizeof buf, "%.14E", value);
  std::string text = buf;
  const std::size_t e = text.find('E');
  int exponent = 0;
  // from_chars takes a '-' but not a '+', so a '+' after the E is stepped over.
  // "1.23000000000000E+20" gives 20.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  // From 1E+15 upward, and below 1E-15, the E form is used. 1e20 prints as "1.00000000000000E+20"
  // and is trimmed to "1E+20".
  if (exponent >= 15 || exponent < -15) {
    // Mantissa without trailing zeros; exponent as E+15 / E-20.
    std::string mantissa = text.substr(0, e);
    if (mantissa.find('.') != std::string::npos) {
      while (mantissa.back() == '0') mantissa.pop_back();
      if (mantissa.back() == '.') mantissa.pop_back();
    }
    const char sign = exponent < 0 ? '-' : '+';
    const int digits = exponent < 0 ? -exponent : exponent;
    text = mantissa + "E" + sign + std::to_string(digits);
  } else {
    // 14 minus the exponent decimals keep 15 significant digits. For 123.456 the exponent is 2, so
    // %.12f prints "123.456000000000", which is trimmed to "123.456".
    std::snprintf(buf, sizeof buf, "%.*f", std::max(0, 14 - exponent), value);
    text = buf;
    if (text.find('.') != std::string::npos) {
      while (text.back() == '0') text.pop_back();
      if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
  }
  // The separator is swapped last, so under Dutch the same value reads "123,456".
  for (char& c : text) {
    if (c == '.') c = locale.decimal_separator;
  }
  return text;
}

double ParseNumber(std::string_view text, const Locale& locale) {
  // Trim removes spaces only; a tab at either end makes the text no number.
  const std::string trimmed = Trim(text);
  std::string clean;
  std::size_t i = 0;
  const std::string& s = trimmed;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') clean += '-';
    ++i;
    while (i < s.size() && s[i] == ' ') ++i;
  }
  bool digits = false;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    clean += s[i];
    digits = true;
  }
  // Only the locale's separator counts. Under Dutch, "1.5" stops at the '.', which is then left
  // over, so it is a type mismatch.
  if (i < s.size() && s[i] == locale.decimal_separator) {
    clean += '.';
    for (++i; i < s.size() && IsDigit(s[i]); ++i) {
      clean += s[i];
      digits = true;
    }
  }
  // Unlike Val, only E or e starts an exponent here, and only after at least one digit.
  if (digits && i < s.size() && (s[i] == 'E' || s[i] == 'e')) i = ReadExponent(s, i, clean);
  // The message quotes the text as given, not the trimmed copy.
  if (!digits || i != s.size()) throw TypeMismatchError(Quoted(text) + " is not a number");
  if (clean.back() == '.') clean.pop_back();
  return ParseDecimal(clean);
}

DateTime ParseDate(std::string_view text, const Locale& locale) {
  // The backreference makes both date separators the same, so "1-2/2024" is no date.
  static const std::regex kDate(R"((\d{1,4})([-/.])(\d{1,2})\2(\d{1,4}))");
  static const std::regex kTime(R"((\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)");
  auto fail = [&]() { return TypeMismatchError(Quoted(text) + " is not a date"); };

  std::vector<std::string> words;
  {
    std::istringstream in{std::string(text)};
    for (std::string w; in >> w;) words.push_back(w);
  }
  std::size_t next = 0;
  std::smatch m;
  // The defaults are the zero date at midnight, so a text with only a time keeps that date.
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  bool any = false;
  if (next < words.size() && std::regex_match(words[next], m, kDate)) {
    any = true;
    ++next;
    const int a = std::stoi(m[1]), b = std::stoi(m[3]), c = std::stoi(m[4]);
    if (m[1].length() == 4) {
      // A four-digit first part means year-month-day, as in "2024-3-15"; then the last part may
      // have at most two digits.
      if (m[4].length() > 2) throw fail();
      year = a, month = b, day = c;
    } else {
      if (m[4].length() == 3) throw fail();
      day = locale.day_first ? a : b;
      month = locale.day_first ? b : a;
      // A year of one or two digits pivots at 30: "1-2-29" is 2029, "1-2-30" is 1930 and "1-2-5"
      // is 2005. A three-digit year was rejected above.
      year = m[4].length() <= 2 ? c + (c < 30 ? 2000 : 1900) : c;
    }
  }
  if (next < words.size() && std::regex_match(words[next], m, kTime)) {
    any = true;
    ++next;
    hour = std::stoi(m[1]);
    minute = std::stoi(m[2]);
    second = m[3].matched ? std::stoi(m[3]) : 0;
    // A word after the time must be AM or PM, in any case, and then the hour must be 1 to 12.
    if (next < words.size()) {
      const std::string word = LCase(words[next]);
      if (word != "am" && word != "pm") throw fail();
      if (hour < 1 || hour > 12) throw fail();
      // 12 AM becomes hour 0, 12 PM stays 12 and 1 PM becomes 13.
      hour = hour % 12 + (word == "pm" ? 12 : 0);
      ++next;
    }
  }
  // Nothing recognised, or a word left over, such as a third word or text before the date, fails.
  if (!any || next != words.size()) throw fail();
  if (!DateTime::IsValidDate(year, month, day) || hour > 23 || minute > 59 || second > 59) {
    throw fail();
  }
  return DateTime::FromParts(year, month, day, hour, minute, second);
}

double DateToDouble(DateTime value) {
  const double days = static_cast<double>(value.Days());
  const double fraction = value.SecondsOfDay() / 86400.0;
  // For a negative day the fraction is subtracted, so day -1 at 06:00 gives -1.25.
  return days >= 0 ? days + fraction : days - fraction;
}

DateTime DateFromDouble(double value) {
  // NaN and values outside the accepted range raise Overflow rather than producing a date.
  if (std::isnan(value) || value < -657434.0 || value >= 2958466.0) throw OverflowError();
  const double whole = std::trunc(value);
  // The fraction is taken away from zero, mirroring DateToDouble. -1.25 splits into whole -1 and
  // fraction 0.25, which is 21600 seconds.
  const double fraction = std::fabs(value - whole);
  const auto seconds_of_day = static_cast<std::int64_t>(std::llround(fraction * 86400.0));
  return DateTime::FromSeconds(static_cast<std::int64_t>(whole) * 86400 + seconds_of_day);
}

// Empty gives "" and Null raises. Booleans give "True"/"False", doubles follow FormatNumber and
// dates GeneralDate, both under the locale.
std::string CStr(const Variant& value, const Locale& locale) {
  return std::visit(
      Overloaded{[](const EmptyValue&) { return std::string(); },
                 [](const NullValue&) -> std::string { throw InvalidUseOfNullError(); },
                 [](std::int16_t v) { return std::to_string(v); },
                 [](std::int32_t v) { return std::to_string(v); },
                 [&](double v) { return FormatNumber(v, locale); },
                 [](const std::string& v) { return v; },
                 [&](const DateTime& v) { return locale.GeneralDate(v); },
                 [](bool v) { return std::string(v ? "True" : "False"); }},
      value.Value());
}

// True is -1, as in the runtime. Text must be a whole number under the locale, and a date gives
// its day count plus the fraction of the day.
double CDbl(const Variant& value, const Locale& locale) {
  return std::visit(
      Overloaded{[](const EmptyValue&) { return 0.0; },
                 [](const NullValue&) -> double { throw InvalidUseOfNullError(); },
                 [](std::int16_t v) { return static_cast<double>(v); },
                 [](std::int32_t v) { return static_cast<double>(v); }, [](double v) { return v; },
                 [&](const std::string& v) { return ParseNumber(v, locale); },
                 [](const DateTime& v) { return DateToDouble(v); },
                 [](bool v) { return v ? -1.0 : 0.0; }},
      value.Value());
}

std::int16_t CInt(const Variant& value, const Locale& locale) {
  return ToIntegerChecked<std::int16_t>(CDbl(value, locale));
}

std::int32_t CLng(const Variant& value, const Locale& locale) {
  return ToIntegerChecked<std::int32_t>(CDbl(value, locale));
}

// Empty is the default DateTime. Numbers count days through DateFromDouble, and a boolean is a
// type mismatch.
DateTime CDate(const Variant& value, const Locale& locale) {
  return std::visit(
      Overloaded{[](const EmptyValue&) { return DateTime(); },
                 [](const NullValue&) -> DateTime { throw InvalidUseOfNullError(); },
                 [](std::int16_t v) { return DateFromDouble(v); },
                 [](std::int32_t v) { return DateFromDouble(v); },
                 [](double v) { return DateFromDouble(v); },
                 [&](const std::string& v) { return ParseDate(v, locale); },
                 [](const DateTime& v) { return v; },
                 [](bool) -> DateTime { throw TypeMismatchError("a boolean is not a date"); }},
      value.Value());
}

bool CBool(const Variant& value, const Locale& locale) {
  // "true" or "false" in any case, with surrounding spaces, decide directly. Other text goes
  // through CDbl, so "0" is false and "abc" is a type mismatch.
  if (const auto* text = value.As<std::string>()) {
    const std::string word = LCase(Trim(*text));
    if (word == "true") return true;
    if (word == "false") return false;
  }
  if (const auto* b = value.As<bool>()) return *b;
  return CDbl(value, locale) != 0;
}

std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  // `last` exists whenever `first` does, so the length is at least one.
  return std::string(text.substr(first, last - first + 1));
}

std::string LCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string UCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::size_t CharacterCount(std::string_view text) {
  // Most texts are plain ASCII, a byte a character; telling that is one
  // quick pass, where decoding is not (record sources count every CHAR
  // value). The pass goes a word at a time, the last word overlapping the
  // one before, since most of those values are short.
  const auto word = [&text]<typename Word>(std::size_t at, Word) {
    Word w;
    std::memcpy(&w, text.data() + at, sizeof w);
    return static_cast<std::uint64_t>(w);
  };
  const std::size_t n = text.size();
  std::uint64_t bits = 0;
  if (n >= 8) {
    // Every full word before the last is ORed in, then the final eight bytes, overlapping the
    // previous word where n is no multiple of 8. For n = 10 the loop reads bytes 0-7 and the final
    // read bytes 2-9.
    for (std::size_t at = 0; at + 8 < n; at += 8) bits |= word(at, std::uint64_t{});
    bits |= word(n - 8, std::uint64_t{});
  } else if (n >= 4) {
    bits = word(0, std::uint32_t{}) | word(n - 4, std::uint32_t{});
  } else {
    for (const char c : text) bits |= static_cast<unsigned char>(c);
  }
  // Any byte with its top bit set means non-ASCII; otherwise every byte is one character.
  if ((bits & 0x8080808080808080u) == 0) return text.size();
  std::size_t count = 0;
  // Decodes character by character, and a byte that starts no well-formed character counts as one.
  for (std::size_t i = 0; i < text.size(); ++count) i += CharacterLength(text, i);
  return count;
}

std::string Quoted(std::string_view text, std::size_t max_characters, char quote) {
  std::size_t end = 0, count = 0;
  // Stops once `max_characters` characters are taken or the text ends; `end` is then a byte
  // offset.
  for (; end < text.size() && count < max_characters; ++count) end += CharacterLength(text, end);
  if (end == text.size()) return quote + std::string(text) + quote;
  // A 50-character ASCII text with the default of 40 gives the first 40 characters, "...", the
  // closing quote and " (50 characters)".
  return quote + std::string(text.substr(0, end)) + "..." + quote + " (" +
         std::to_string(CharacterCount(text)) + " characters)";
}

}  // namespace arv::base
