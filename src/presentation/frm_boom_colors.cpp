#include "src/presentation/frm_boom_colors.h"

namespace arv::presentation {

FrmBoomColors::FrmBoomColors(startup::RunState& state, const startup::Seams& seams)
    : host::Form("frmBoomColors"), state_(state), seams_(seams) {}

void FrmBoomColors::pop_up() {
  seams_.ui.Show(*this);
  seams_.ui.SetTopmost(*this);
}

}  // namespace arv::presentation
