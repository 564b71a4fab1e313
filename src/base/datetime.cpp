/*
 * Keeps a date-time as one signed count of seconds from 30 December 1899 and converts it to and
 * from calendar parts with day-count algorithms for the proleptic Gregorian calendar. FromParts
 * checks the parts, FromSeconds the range 1 January 100 to 31 December 9999. DateAdd splits into
 * month arithmetic (years, quarters, months) and second arithmetic (weeks down to seconds), each
 * bounded before it multiplies. FormatDate and the year-first readers work on fixed patterns;
 * stored texts try a fast fixed-position reader before the general one.
 */
#include "src/base/datetime.h"

#include <algorithm>
#include <cstdio>

#include "src/base/error.h"

namespace arv::base {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 of a proleptic Gregorian date, and back
// (H. Hinnant's algorithms).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years count from March, so the leap day ends the year: January and February belong to the year
  // before.
  y -= m <= 2;
  // Eras of 400 years (146097 days); subtracting 399 makes the division round down for negative
  // years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year from 1 March; (153*mp+2)/5 gives the days before month mp, e.g. April (mp 1)
  // is 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 shifts the count so that day 0 is 1970-01-01.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  // Reverses DaysFromCivil: back to a March-based count, then era, year of era, day of year and
  // month.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted in the year before, so they move to their calendar year.
  year = static_cast<int>(y + (month <= 2));
}

// Subtracting this makes the zero date day 0, e.g. 31 December 1899 is day 1.
constexpr std::int64_t kZeroDay = DaysFromCivil(1899, 12, 30);

// The calendar's first and last second, counted from the zero date.
constexpr std::int64_t kFirstSecond = (DaysFromCivil(100, 1, 1) - kZeroDay) * kSecondsPerDay;
constexpr std::int64_t kLastSecond =
    (DaysFromCivil(9999, 12, 31) - kZeroDay) * kSecondsPerDay + kSecondsPerDay - 1;
// 9900 years of 12 months: 118800 months.
constexpr std::int64_t kCalendarMonths = (9999 - 100 + 1) * 12;

// Rounds toward negative infinity, unlike /: FloorDiv(-1, 86400) is -1, so one second before the
// zero date falls on 29 December 1899.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// An amount of units that spans more than the whole calendar leaves it from
// any date; checked first, so the multiplication that follows cannot wrap.
void CheckAmount(std::int64_t amount, std::int64_t span, std::int64_t unit) {
  // E.g. for years the limit is 118800/12 = 9900; an amount of 10000 throws before amount*12 is
  // formed.
  if (amount > span / unit || amount < -(span / unit)) throw OverflowError();
}

DateTime AddMonths(DateTime from, std::int64_t amount, std::int64_t months_per_unit) {
  CheckAmount(amount, kCalendarMonths, months_per_unit);
  const DateParts p = from.Parts();
  // One month index carries the addition into years, e.g. January 2024 plus 13 months:
  // 2024*12+0+13 = 24301, year 2025, month 2.
  const std::int64_t index =
      static_cast<std::int64_t>(p.year) * 12 + (p.month - 1) + amount * months_per_unit;
  const std::int64_t year = FloorDiv(index, 12);
  if (year < 100 || year > 9999) throw OverflowError();
  const int month = static_cast<int>(index - year * 12) + 1;
  const int y = static_cast<int>(year);
  // E.g. 31 January 2024 plus one month gives 29 February 2024.
  const int day = std::min(p.day, DateTime::DaysInMonth(y, month));
  return DateTime::FromParts(y, month, day, p.hour, p.minute, p.second);
}

DateTime AddSeconds(DateTime from, std::int64_t amount, std::int64_t seconds_per_unit) {
  CheckAmount(amount, kLastSecond - kFirstSecond, seconds_per_unit);
  return DateTime::FromSeconds(from.Seconds() + amount * seconds_per_unit);
}

}  // namespace

bool DateTime::IsValidDate(int year, int month, int day) {
  return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

int DateTime::DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  // The table is indexed from 1, so month must be 1 to 12.
  return kDays[month - 1];
}

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second) {
  if (!IsValidDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d is not a valid date", year,
                  month, day, hour, minute, second);
    throw TypeMismatchError(text);
  }
  // E.g. 1 January 1900 12:00 is day 2, so 2*86400+43200 = 216000 seconds.
  const std::int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kZeroDay;
  return DateTime(days * kSecondsPerDay + hour * 3600 + minute * 60 + second);
}

DateTime DateTime::FromSeconds(std::int64_t seconds_since_zero) {
  // The bounds are 1 January 100 00:00:00 and 31 December 9999 23:59:59, counted from the zero
  // date.
  if (seconds_since_zero < kFirstSecond || seconds_since_zero > kLastSecond) throw OverflowError();
  return DateTime(seconds_since_zero);
}

std::int64_t DateTime::Days() const {
  return FloorDiv(seconds_, kSecondsPerDay);
}

int DateTime::SecondsOfDay() const {
  // Always 0 to 86399, since Days floors even before the zero date.
  return static_cast<int>(seconds_ - Days() * kSecondsPerDay);
}

DateTime DateTime::DateOnly() const {
  // Before the zero date this goes back to that day's midnight, not forward.
  return DateTime(Days() * kSecondsPerDay);
}

DateParts DateTime::Parts() const {
  DateParts p;
  // Adds kZeroDay back, as CivilFromDays counts from 1970.
  CivilFromDays(Days() + kZeroDay, p.year, p.month, p.day);
  const int s = SecondsOfDay();
  p.hour = s / 3600;
  p.minute = s / 60 % 60;
  p.second = s % 60;
  return p;
}

DateTime DateAdd(std::string_view interval, std::int64_t amount, DateTime from) {
  if (interval == "yyyy") return AddMonths(from, amount, 12);
  if (interval == "q") return AddMonths(from, amount, 3);
  if (interval == "m") return AddMonths(from, amount, 1);
  if (interval == "ww") return AddSeconds(from, amount, 7 * kSecondsPerDay);
  if (interval == "d" || interval == "y" || interval == "w") {
    return AddSeconds(from, amount, kSecondsPerDay);
  }
  if (interval == "h") return AddSeconds(from, amount, 3600);
  if (interval == "n") return AddSeconds(from, amount, 60);
  if (interval == "s") return AddSeconds(from, amount, 1);
  throw InvalidCallError("unknown date interval '" + std::string(interval) + "'");
}

std::string FormatDate(DateTime value, std::string_view pattern) {
  const DateParts p = value.Parts();
  std::string out;
  // Set by hh and cleared by every other token but plain characters, so "hh:mm" gives minutes and
  // "yyyy-mm" the month.
  bool after_hours = false;
  char buf[8];
  auto two = [&](int v) {
    std::snprintf(buf, sizeof buf, "%02d", v);
    out += buf;
  };
  for (std::size_t i = 0; i < pattern.size();) {
    const std::string_view rest = pattern.substr(i);
    if (rest.starts_with("yyyy")) {
      std::snprintf(buf, sizeof buf, "%04d", p.year);
      out += buf;
      i += 4;
      after_hours = false;
    } else if (rest.starts_with("mm")) {
      two(after_hours ? p.minute : p.month);
      i += 2;
      after_hours = false;
    } else if (rest.starts_with("dd")) {
      two(p.day);
      i += 2;
      after_hours = false;
    } else if (rest.starts_with("hh")) {
      two(p.hour);
      i += 2;
      after_hours = true;
    } else if (rest.starts_with("nn")) {
      two(p.minute);
      i += 2;
      after_hours = false;
    } else if (rest.starts_with("ss")) {
      two(p.second);
      i += 2;
      after_hours = false;
    } else {
      // A separator between hh and mm keeps mm the minutes ("hh:mm").
      out += pattern[i];
      ++i;
    }
  }
  return out;
}

namespace {

// "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD", the forms the system itself stores,
// read at their fixed places: record sources read stored dates by the
// hundred thousand. Nothing when the text is any other form, which the full
// reading then tells.
std::optional<YearFirstDate> ParseStoredExactly(std::string_view text) {
  // Length alone picks the form: 19 characters with a time, 10 without; anything else goes to the
  // full reader.
  const bool with_time = text.size() == 19;
  if (!with_time && text.size() != 10) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  // Each place's digit; a character that is none gives more than 9, so the
  // largest of them tells whether all are digits, with no branch per place.
  unsigned largest = 0;
  const auto two = [bytes, &largest](std::size_t i) {
    // Unsigned subtraction: a byte below '0' wraps to a huge value and one above '9' exceeds 9, so
    // both push largest past 9.
    const unsigned tens = bytes[i] - unsigned{'0'}, ones = bytes[i + 1] - unsigned{'0'};
    largest = std::max(largest, std::max(tens, ones));
    return static_cast<int>(tens * 10 + ones);
  };
  // The year comes from two pairs, e.g. "2024" is 20*100+24.
  const int year = two(0) * 100 + two(2), month = two(5), day = two(8);
  int hour = 0, minute = 0, second = 0;
  bool separated = bytes[4] == '-' && bytes[7] == '-';
  if (with_time) {
    hour = two(11);
    minute = two(14);
    second = two(17);
    separated = separated && bytes[10] == ' ' && bytes[13] == ':' && bytes[16] == ':';
  }
  // Any miss sends the text on to the full reader, which then reads it or refuses it.
  if (!separated || largest > 9 || hour > 23 || minute > 59 || second > 59 ||
      !DateTime::IsValidDate(year, month, day)) {
    return std::nullopt;
  }
  // The parts are valid: counted straight away rather than checked again.
  const std::int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kZeroDay;
  YearFirstDate result;
  result.value =
      DateTime::FromSeconds(days * kSecondsPerDay + hour * 3600 + minute * 60 + second);
  result.has_time = with_time;
  return result;
}

// Every form, part by part.
std::optional<YearFirstDate> ParseAnyYearFirst(std::string_view text, YearFirstForm form) {
  // Written texts get looser digit counts and separators; stored ones stay exact.
  const bool written = form == YearFirstForm::kWritten;
  std::size_t i = 0;
  // The sets are a few characters each: a plain loop beats a search call.
  const auto at = [&](std::string_view chars) {
    if (i >= text.size()) return false;
    for (const char c : chars) {
      if (text[i] == c) return true;
    }
    return false;
  };
  const auto skip = [&](std::string_view chars) {
    if (!at(chars)) return false;
    ++i;
    return true;
  };
  // Exactly `digits` digits as stored; one up to that many as written.
  const auto number = [&](std::size_t digits, int& out) {
    const std::size_t start = i;
    out = 0;
    // A range test, not a search of a set: stored dates are read by the
    // hundred thousand.
    while (i - start < digits && i < text.size() && text[i] >= '0' && text[i] <= '9') {
      out = out * 10 + (text[i++] - '0');
    }
    // Written parts need at least one digit, stored ones exactly the count: "2024-1-05" fails as
    // stored but reads as written.
    return written ? i > start : i - start == digits;
  };
  const std::string_view between = written ? "-/." : "-";
  YearFirstDate result;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!number(4, year) || !skip(between) || !number(2, month) || !skip(between) ||
      !number(2, day)) {
    return std::nullopt;
  }
  // Anything after the day must be a time, opened by one separator (or several, as written).
  if (i < text.size()) {
    const std::string_view before = written ? " T," : " T";
    if (!skip(before)) return std::nullopt;
    while (written && skip(before)) {
    }
    result.has_time = true;
    if (!number(2, hour)) return std::nullopt;
    const bool minutes = skip(":");
    // An hour alone is allowed only as written; stored needs at least HH:MM.
    if ((minutes && !number(2, minute)) || (!minutes && !written)) return std::nullopt;
    const bool seconds = minutes && skip(":");
    if (seconds && !number(2, second)) return std::nullopt;
    if (seconds && skip(".")) {
      while (at("0123456789")) ++i;
    }
    while (written && skip(" ")) {
    }
    if (written && text.size() - i == 2 && at("AaPp") &&
        (text[i + 1] == 'm' || text[i + 1] == 'M')) {
      if (hour < 1 || hour > 12) return std::nullopt;
      // E.g. "3 pm" gives 15, "12 am" gives 0 and "12 pm" 12.
      hour = hour % 12 + (at("Pp") ? 12 : 0);
      i = text.size();
    }
  }
  // Ranges are checked last, so an hour of 25 is read and then refused; any text left over also
  // fails.
  if (i != text.size() || !DateTime::IsValidDate(year, month, day) || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  // The same checks just passed, so FromParts does not throw here.
  result.value = DateTime::FromParts(year, month, day, hour, minute, second);
  return result;
}

}  // namespace

std::optional<YearFirstDate> ParseYearFirst(std::string_view text, YearFirstForm form) {
  // When the fast reader declines, the full reader still gets the text, e.g. "2024-01-05T10:00"
  // (16 characters) is read there.
  if (form == YearFirstForm::kStored) {
    if (auto stored = ParseStoredExactly(text)) return stored;
  }
  return ParseAnyYearFirst(text, form);
}

}  // namespace arv::base
