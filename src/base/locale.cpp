#include "src/base/locale.h"

#include <algorithm>

namespace arv::base {

const Locale& Locale::Dutch() {
  static const Locale locale{"nl-NL", true, '-', false, ','};
  return locale;
}

const Locale& Locale::English() {
  static const Locale locale{"en-US", false, '/', true, '.'};
  return locale;
}

const Locale* Locale::Find(std::string_view name) {
  if (name == Dutch().name) return &Dutch();
  if (name == English().name) return &English();
  return nullptr;
}

std::string Locale::ShortDate(DateTime value) const {
  const DateParts p = value.Parts();
  const std::string first = std::to_string(day_first ? p.day : p.month);
  const std::string second = std::to_string(day_first ? p.month : p.day);
  // yyyy is always four digits: "10-2-0285" reads back as the year 285, where
  // a three-digit year would not read back at all.
  std::string year = std::to_string(p.year);
  year.insert(0, 4 - std::min<std::size_t>(4, year.size()), '0');
  return first + date_separator + second + date_separator + year;
}

std::string Locale::LongTime(DateTime value) const {
  const DateParts p = value.Parts();
  // Appended piece by piece: GCC 12 at -O3 takes the concatenation of
  // temporaries for overlapping copies (-Wrestrict) and stops the build.
  const int hour = twelve_hour ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
  std::string out = two_digit_hour && hour < 10 ? "0" : "";
  out += std::to_string(hour);
  for (int v : {p.minute, p.second}) {
    out += v < 10 ? ":0" : ":";
    out += std::to_string(v);
  }
  if (twelve_hour) out += p.hour < 12 ? " AM" : " PM";
  return out;
}

std::string Locale::GeneralDate(DateTime value) const {
  if (value.Days() == 0) return LongTime(value);
  if (value.SecondsOfDay() == 0) return ShortDate(value);
  return ShortDate(value) + " " + LongTime(value);
}

}  // namespace arv::base
