/*
 * Reads the short date pattern, time pattern and decimal separator of a Windows locale with
 * GetLocaleInfoEx and derives base::Locale's fields from them. Any failed read throws base::Error
 * with the system's message.
 */
#include "platform/win/system_locale.h"

#include "platform/win/wide.h"
#include "platform/win/windows_api.h"
#include "src/base/error.h"

namespace arv::win {

namespace {

// GetLocaleInfoEx returns 0 both for an unknown locale and for a value longer than the
// 128-character buffer, and either case throws.
std::wstring Info(const wchar_t* name, LCTYPE type) {
  wchar_t buffer[128] = {};
  if (GetLocaleInfoEx(name, type, buffer, static_cast<int>(std::size(buffer))) == 0) {
    throw base::Error("Kan de landinstellingen van Windows niet lezen: " +
                      SystemMessage(GetLastError()));
  }
  return buffer;
}

// The first character of the pattern that is neither a pattern letter nor
// quoted text.
wchar_t SeparatorIn(const std::wstring& pattern, wchar_t fallback) {
  for (const wchar_t c : pattern) {
    if (c != L'd' && c != L'M' && c != L'y' && c != L'g' && c != L'\'' && c != L' ') return c;
  }
  return fallback;
}

// A character outside 1..127 cannot be one narrow char. A non-breaking space (0xA0), for example,
// gives the fallback.
char Single(wchar_t c, char fallback) {
  return c > 0 && c < 0x80 ? static_cast<char>(c) : fallback;
}

}  // namespace

base::Locale SystemLocale(const wchar_t* name) {
  const wchar_t* const which = name != nullptr ? name : LOCALE_NAME_USER_DEFAULT;
  base::Locale locale;
  locale.name = Narrow(Info(which, LOCALE_SNAME));

  const std::wstring date = Info(which, LOCALE_SSHORTDATE);
  const std::size_t day = date.find(L'd');
  const std::size_t month = date.find(L'M');
  // The day comes first only when a 'd' precedes any 'M'. "M/d/yyyy" gives false, "dd-MM-yyyy"
  // true, and a pattern with no 'd' false.
  locale.day_first = day != std::wstring::npos && (month == std::wstring::npos || day < month);
  locale.date_separator = Single(SeparatorIn(date, L'-'), '-');

  const std::wstring time = Info(which, LOCALE_STIMEFORMAT);
  locale.twelve_hour = time.find(L'h') != std::wstring::npos;
  locale.two_digit_hour =
      time.find(L"HH") != std::wstring::npos || time.find(L"hh") != std::wstring::npos;

  const std::wstring decimal = Info(which, LOCALE_SDECIMAL);
  locale.decimal_separator = Single(decimal.empty() ? L',' : decimal[0], ',');
  return locale;
}

}  // namespace arv::win
