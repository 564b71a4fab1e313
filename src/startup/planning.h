// When a tree is due for its next inspection: the tree dialog, the coloured
// presentation and the tree list all plan it the same way.
#pragma once

#include <cstdint>
#include <optional>

#include "src/base/datetime.h"
#include "src/host/forms.h"

namespace arv::startup {

// The next planned inspection: `last` plus `length` periods of `unit` (1 year,
// 2 quarter, 3 month, 4 week, 5 day). Unit or length 0 gives the zero date;
// another unit is reported to the user and gives the zero date too. A date
// beyond the calendar's ends is no planned date at all: nothing.
std::optional<base::DateTime> NextControleDate(std::int16_t length, std::int16_t unit,
                                               base::DateTime last, host::Windowing& ui);

}  // namespace arv::startup
