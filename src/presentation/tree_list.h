// The list of the trees the last presentation drew, in the order it drew
// them, with what a tree manager hands out: where each tree is, what it is,
// its status in the presentation and its inspections. The presentation's
// own query is not touched; the columns come from a few further queries on
// the same container, read once each and joined here by handle and number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/base/datetime.h"
#include "src/host/forms.h"
#include "src/startup/run_state.h"

namespace arv::presentation {

struct ListCell {
  enum class Kind : std::uint8_t { kEmpty, kText, kNumber, kDate };
  Kind kind = Kind::kEmpty;
  std::string text;
  double number = 0;
  base::DateTime date;

  static ListCell Text(std::string value);
  static ListCell Number(double value);
  static ListCell Date(base::DateTime value);
};

struct TreeList {
  std::string word;   // the presentation word
  std::string kaart;  // the map number
  std::vector<std::string> headers;
  std::vector<std::vector<ListCell>> rows;
  // The column of the inspector of the latest inspection, by which the list
  // is split for handing out.
  std::size_t inspector_column = 0;
};

// Raises an error when no presentation has drawn in this process, or when a
// query fails. `ui` hears of an inspection period of an unknown unit.
TreeList BuildTreeList(startup::RunState& state, const base::Locale& locale, host::Windowing& ui);

}  // namespace arv::presentation
