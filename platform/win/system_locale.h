// The conversions' locale taken from Windows' regional settings, as the
// runtime the system was written for takes it: date order and separator,
// 12- or 24-hour clock, a leading zero on the hour, decimal separator.
#pragma once

#include "src/base/locale.h"

namespace arv::win {

// The settings of the named locale ("nl-NL"), or of the user's own where
// none is named.
base::Locale SystemLocale(const wchar_t* name = nullptr);

}  // namespace arv::win
