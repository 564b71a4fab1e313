// The status colours dialog of the presentation words: the colour per status,
// stored in the user's settings, and "Akkoord", which redraws the drawing's
// trees as coloured copies for the word of the latest call.
#pragma once

#include "src/host/forms.h"
#include "src/startup/run_state.h"
#include "src/startup/startup.h"

namespace arv::presentation {

class FrmBoomColors : public host::Form {
 public:
  FrmBoomColors(startup::RunState& state, const startup::Seams& seams);

  void pop_up();

 private:
  startup::RunState& state_;
  startup::Seams seams_;
};

}  // namespace arv::presentation
