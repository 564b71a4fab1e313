#include "src/base/locale.h"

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
  return first + date_separator + second + date_separator + std::to_string(p.year);
}

std::string Locale::LongTime(DateTime value) const {
  const DateParts p = value.Parts();
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  if (!twelve_hour) return std::to_string(p.hour) + ":" + two(p.minute) + ":" + two(p.second);
  const int hour = p.hour % 12 == 0 ? 12 : p.hour % 12;
  return std::to_string(hour) + ":" + two(p.minute) + ":" + two(p.second) +
         (p.hour < 12 ? " AM" : " PM");
}

std::string Locale::GeneralDate(DateTime value) const {
  if (value.Days() == 0) return LongTime(value);
  if (value.SecondsOfDay() == 0) return ShortDate(value);
  return ShortDate(value) + " " + LongTime(value);
}

}  // namespace arv::base
