// Date-times as the system's platform counts them: whole seconds from the
// zero date, 30 December 1899 00:00:00, for the years 100 to 9999.
// Calendar arithmetic and the fixed format patterns live here; the
// locale-dependent texts are in locale.h.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace arv::base {

struct DateParts {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class DateTime {
 public:
  // The zero date.
  constexpr DateTime() = default;

  // Throws Error when the parts are no valid date and time of day.
  static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0);
  static DateTime FromSeconds(std::int64_t seconds_since_zero);
  static bool IsValidDate(int year, int month, int day);
  static int DaysInMonth(int year, int month);

  DateParts Parts() const;
  std::int64_t Seconds() const { return seconds_; }
  // Days from the zero date; the date part.
  std::int64_t Days() const;
  // Seconds since midnight; the time part.
  int SecondsOfDay() const;
  DateTime DateOnly() const;

  auto operator<=>(const DateTime&) const = default;

 private:
  explicit constexpr DateTime(std::int64_t s) : seconds_(s) {}
  std::int64_t seconds_ = 0;
};

// Calendar addition. interval: "yyyy" years, "q" quarters, "m" months, "ww"
// weeks, "d" days, "h" hours, "n" minutes, "s" seconds. A day of the month
// that does not exist in the resulting month becomes that month's last day;
// the time of day is kept; negative amounts go back.
DateTime DateAdd(std::string_view interval, std::int64_t amount, DateTime from);

// Fixed patterns, independent of the locale: yyyy, mm (the month, or the
// minutes straight after hh), dd, hh, nn, ss; other characters are copied.
// FormatDate(d, "yyyymmdd") of 1 February 2024 is "20240201".
std::string FormatDate(DateTime value, std::string_view pattern);

// Date-times written year first, as SQL texts hold them.
enum class YearFirstForm {
  // As stored: exactly YYYY-MM-DD, then HH:MM, HH:MM:SS or HH:MM:SS.fff
  // after a blank or a 'T'.
  kStored,
  // As a person writes a date literal: the parts also with fewer digits, '/'
  // or '.' between the date parts, blanks or a comma before the time, the
  // hour alone, and AM or PM after the time.
  kWritten,
};
struct YearFirstDate {
  DateTime value;
  bool has_time = false;  // a time was written, even 00:00:00
};
// Nothing when `text` is no such date-time or names none that exists.
// Fractions of a second are below what the system keeps and are dropped.
std::optional<YearFirstDate> ParseYearFirst(std::string_view text, YearFirstForm form);

}  // namespace arv::base
