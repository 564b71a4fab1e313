// The runtime's conversions under both locales. Input: one byte of options
// (bit 0 the locale), then the text to convert; its first eight bytes also
// stand for a double and for a date amount, so numbers of every bit pattern
// (NaN, infinities, subnormals) are converted too. Only base::Error may come
// out of a conversion; what one writes, the same locale reads back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "fuzz/fuzz_support.h"
#include "src/base/datetime.h"
#include "src/base/error.h"
#include "src/base/variant.h"

namespace {

namespace base = arv::base;
using arv::fuzz::Check;

template <typename F>
void Try(F&& f) {
  try {
    f();
  } catch (const base::Error&) {
  }
}

// A number the locale wrote reads back as that number to 15 digits.
void NumberRoundTrip(double value, const base::Locale& locale) {
  std::string text;
  try {
    text = base::CStr(value, locale);
  } catch (const base::Error& e) {
    Check(!std::isfinite(value), "CStr of a finite number raised", e.what());
    return;
  }
  // Above the runtime's largest written double, 1.79769313486231E+308, the
  // text rounds past the largest double and reads back as an overflow, in
  // the runtime as here.
  if (std::fabs(value) > 1.79769313486231e308) return;
  double back = 0;
  try {
    back = base::ParseNumber(text, locale);
  } catch (const base::Error& e) {
    Check(false, "CStr wrote what ParseNumber refuses", text + " : " + e.what());
  }
  const double tolerance = 1e-14 * std::fabs(value) + std::numeric_limits<double>::denorm_min();
  Check(std::fabs(back - value) <= tolerance, "number round trip", text);
  if (locale.decimal_separator == '.') Check(base::Val(text) == back, "Val reads it too", text);
}

// A date the locale wrote reads back as that date.
void DateRoundTrip(base::DateTime value, const base::Locale& locale) {
  const std::string text = base::CStr(value, locale);
  try {
    Check(base::CDate(text, locale) == value, "date round trip", text);
  } catch (const base::Error& e) {
    Check(false, "CStr wrote what CDate refuses", text + " : " + e.what());
  }
}

void ConvertVariant(const base::Variant& v, const base::Locale& locale) {
  Try([&] { base::CStr(v, locale); });
  Try([&] { base::CDbl(v, locale); });
  Try([&] { base::CInt(v, locale); });
  Try([&] { base::CLng(v, locale); });
  Try([&] { base::CBool(v, locale); });
  Try([&] { DateRoundTrip(base::CDate(v, locale), locale); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const base::Locale& locale = (data[0] & 1) != 0 ? base::Locale::English() : base::Locale::Dutch();
  const std::string text(arv::fuzz::AsText(data + 1, size - 1));

  Try([&] { base::Val(text); });
  Try([&] { NumberRoundTrip(base::ParseNumber(text, locale), locale); });
  Try([&] { DateRoundTrip(base::ParseDate(text, locale), locale); });
  ConvertVariant(base::Variant(text), locale);

  if (size >= 9) {
    double number = 0;
    std::memcpy(&number, data + 1, sizeof number);
    std::int64_t amount = 0;
    std::memcpy(&amount, data + 1, sizeof amount);
    NumberRoundTrip(number, locale);
    ConvertVariant(base::Variant(number), locale);
    ConvertVariant(base::Variant(static_cast<std::int32_t>(amount)), locale);
    ConvertVariant(base::Variant(static_cast<std::int16_t>(amount)), locale);
    static constexpr const char* kIntervals[] = {"yyyy", "q", "m", "ww", "d", "h", "n", "s"};
    const char* interval = kIntervals[(data[0] >> 1) % 8];
    const base::DateTime from = base::DateTime::FromParts(2024, 2, 29, 12, 30, 15);
    Try([&] {
      const base::DateTime to = base::DateAdd(interval, amount, from);
      const int year = to.Parts().year;
      Check(year >= 100 && year <= 9999, "DateAdd stays in the calendar", interval);
      DateRoundTrip(to, locale);
    });
  }
  return 0;
}
