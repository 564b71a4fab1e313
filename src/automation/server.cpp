#include "src/automation/server.h"

namespace arv::automation {

namespace {
startup::Seams StartupSeams(const ServerSeams& s) {
  return startup::Seams{s.cad, s.settings, s.ui, s.process, s.locale};
}
}  // namespace

Server::Server(const ServerSeams& seams, DialogSteps& dialogs)
    : process_(seams.process),
      dialogs_(dialogs),
      startup_(state_, StartupSeams(seams)),
      vta_(state_, *this) {
  state_.AdoElem = seams.records.CreateDataControl("AdoElem");
  state_.AdoBomen = seams.records.CreateDataControl("AdoBomen");
  state_.AdoZoek = seams.records.CreateDataControl("AdoZoek");
}

}  // namespace arv::automation
