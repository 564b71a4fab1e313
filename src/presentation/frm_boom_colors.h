// The status colours dialog of the presentation words: the colour per status,
// stored in the user's settings, and "Akkoord", after which the drawing's
// trees are redrawn as coloured copies for the word of the latest call. The two layer
// options keep their state as long as the dialog object lives.
#pragma once

#include "src/host/forms.h"
#include "src/presentation/show_all_bomen.h"
#include "src/startup/run_state.h"
#include "src/startup/startup.h"

namespace arv::presentation {

class FrmBoomColors : public host::Form {
 public:
  FrmBoomColors(startup::RunState& state, const startup::Seams& seams);

  // Shows the colours of the run state and the rows the word's drawing
  // uses: the six status rows for "DateProblemen", the accent row for any
  // other word. Modeless and topmost.
  void pop_up();

  // Writes all seven colours to the settings store as decimal text.
  void SaveColorSettings();

  // The layer options as the two check boxes hold them.
  LayerOptions Layers() const;

  // Event handlers. "Akkoord" hides the dialog and stores the colours; the
  // server connects it to the presentation, which then draws.
  void cmdOK_Click();
  void cmdCancel_Click();

  host::CheckBox& chkPresentatie;
  host::CheckBox& chkBoomLayer;
  host::Button& cmdOK;
  host::Button& cmdCancel;

 private:
  startup::RunState& state_;
  startup::Seams seams_;
};

}  // namespace arv::presentation
