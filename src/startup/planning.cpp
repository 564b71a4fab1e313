#include "src/startup/planning.h"

#include "src/base/error.h"
#include "src/base/variant.h"

namespace arv::startup {

std::optional<base::DateTime> NextControleDate(std::int16_t length, std::int16_t unit,
                                               base::DateTime last, host::Windowing& ui) {
  if (unit == 0 || length == 0) return base::DateTime();
  static constexpr const char* kIntervals[] = {"yyyy", "q", "m", "ww", "d"};
  if (unit < 1 || unit > 5) {
    ui.MsgBox("Controle periode onbekend");
    return base::DateTime();
  }
  try {
    return base::DateAdd(kIntervals[unit - 1], length, last);
  } catch (const base::Error& error) {
    // After an inspection near the calendar's end (or a long period back
    // from its start) no date can be planned; an overflow here would end
    // every later call on the tree.
    if (error.Number() != base::kOverflow) throw;
    return std::nullopt;
  }
}

}  // namespace arv::startup
