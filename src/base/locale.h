// The two locales the system knows, hard-coded because the C library's
// differ from the Windows ones the users are used to: Dutch (the default,
// d-M-yyyy, H:mm:ss, decimal comma) and American English (M/d/yyyy,
// h:mm:ss AM/PM, decimal point).
#pragma once

#include <string>
#include <string_view>

#include "src/base/datetime.h"

namespace arv::base {

struct Locale {
  std::string name;
  bool day_first = true;  // d-M-yyyy rather than M/d/yyyy
  char date_separator = '-';
  bool twelve_hour = false;
  char decimal_separator = ',';
  // The hour of the long time with a leading zero (HH:mm:ss), as the
  // system's own settings may ask for.
  bool two_digit_hour = false;

  static const Locale& Dutch();
  static const Locale& English();
  // nullptr for a name that is neither "nl-NL" nor "en-US".
  static const Locale* Find(std::string_view name);

  std::string ShortDate(DateTime value) const;
  std::string LongTime(DateTime value) const;
  // Time only when the date part is the zero date, date only at midnight,
  // otherwise the short date, a blank and the long time.
  std::string GeneralDate(DateTime value) const;
};

}  // namespace arv::base
