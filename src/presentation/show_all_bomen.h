// Drawing the trees of the active drawing again as coloured copies on the
// presentation layer: the selection of the word of the latest call, the
// status colour of each tree, emptying the presentation layer before and
// switching the tree layers off after, and the progress on the command line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "src/host/cad.h"
#include "src/host/records.h"
#include "src/presentation/selection.h"
#include "src/startup/run_state.h"
#include "src/startup/startup.h"

namespace arv::presentation {

// The layer "Bomen" that every editing call switches on besides the
// configured tree layer.
inline constexpr char kFixedTreeLayer[] = "Bomen";

// The status code of a tree: 0 never inspected, 1 healthy, 2 to 5 the
// urgencies, 6 accent. Any other code gets colour index 0.
int StatusColor(const startup::StatusColors& colors, std::int16_t code);

// The status names of the colours dialog ("Gezonde bomen", ...).
std::string StatusLabel(std::int16_t code);

// Counts the drawn trees and says when a progress dot is due: at every tenth
// tree, until the count stops at 32767.
class ProgressCounter {
 public:
  bool Step();

 private:
  std::int16_t count_ = 0;
};

// The two layer options of the colours dialog.
struct LayerOptions {
  bool empty_presentation_layer = false;  // before drawing
  bool switch_off_tree_layers = false;    // after drawing
};

class Presentation {
 public:
  Presentation(startup::RunState& state, const startup::Seams& seams);

  // Selects the trees for the word in StartArg and draws them. False when
  // nothing was drawn because no query ran or it found no row (the user has
  // been told why).
  bool ShowAllBomen(const LayerOptions& options);

  // One coloured copy of `symbol`: the configured block at its x and y, z 0,
  // scale 1, rotation 0, on the presentation layer.
  bool DrawBoom(host::CadEntity& symbol, std::int16_t code);
  bool EmptyLayer(const std::string& layer);
  bool SwitchOffLayer(const std::string& layer);

 private:
  // The row is drawn in a planning mode: its next inspection falls before
  // the end of the period.
  bool IsDue(const host::RecordSet& row, const Period& period);
  // The status code of the row; none when the row has no urgency.
  std::optional<std::int16_t> StatusCode(const host::RecordSet& row, const PresentationMode& mode);
  // The row's handle as the drawing knows it, or none.
  std::optional<std::string> Handle(const host::RecordSet& row);

  startup::RunState& state_;
  startup::Seams seams_;
  startup::Startup steps_;
};

}  // namespace arv::presentation
