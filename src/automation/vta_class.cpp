#include "src/automation/vta_class.h"

namespace arv::automation {

base::Variant VTAClass::StartArvelon(std::string StartArg) {
  state_.StartArg = StartArg;
  RunMode(StartArg);
  return base::Variant();
}

bool VTAClass::RunMode(const std::string& mode) {
  if (mode == kOnAcadLoad) return true;

  // Every call starts up afresh, so it works with the drawing active now.
  steps_.ConnectAcad();
  if (!steps_.StartUp()) {
    steps_.ShutDown();
    return false;
  }
  steps_.SetNow();

  const std::string& word = state_.StartArg;
  const bool editing =
      word == kBoomControleBeheer || word == kBoomEigenschappen || word == kMaatregelenToevoegen;
  if (!editing) {
    steps_.PopUpBoomColors();
    return true;
  }

  steps_.UnlockLayer(state_.BoomLayer);
  steps_.UnlockLayer(kFixedTreeLayer);
  if (!steps_.PickBoom()) return false;

  if (word == kBoomEigenschappen) {
    if (!steps_.PrepareEigenschappen()) return false;
    steps_.SetArvelonCaption("Boom Eigenschappen");
  } else if (word == kBoomControleBeheer) {
    if (!steps_.PrepareControle()) return false;
    steps_.SetArvelonCaption("Boom Controle");
  } else {
    if (!steps_.PrepareMaatregel()) return false;
    steps_.SetArvelonCaption("Maatregel Toevoegen");
  }
  steps_.PopUpArvelon();
  return true;
}

}  // namespace arv::automation
