/*
 * Builds the server's parts and carries out each call of the automation method. The constructor
 * hands the shared run state and seams to the start-up steps and creates the three record sources
 * by name. Each dialog accessor creates its form on first call, wires its buttons to the handlers
 * made beside it, and registers it; later calls return the same form. RunMode starts up afresh per
 * call, then shows the colours form or picks a tree and prepares and shows the edit form; a failed
 * start-up ends the process through ShutDown.
 */
#include "src/automation/server.h"

namespace arv::automation {

namespace {
startup::Seams StartupSeams(const ServerSeams& s) {
  return startup::Seams{s.cad, s.settings, s.ui, s.process, s.locale};
}
}  // namespace

Server::Server(const ServerSeams& seams)
    : seams_(StartupSeams(seams)), startup_(state_, seams_), events_(seams.ui) {
  state_.AdoElem = seams.records.CreateDataControl("AdoElem");
  state_.AdoBomen = seams.records.CreateDataControl("AdoBomen");
  state_.AdoZoek = seams.records.CreateDataControl("AdoZoek");
}

Server::~Server() = default;

dialog::FrmArvelon& Server::frmArvelon() {
  if (!arvelon_) {
    arvelon_ = std::make_unique<dialog::FrmArvelon>(state_, seams_);
    // The select form is created only on the first click; it needs frmArvelon, which exists by
    // then.
    arvelon_->cmdSoort.on_click = [this] { FrmSelect().appear(); };
    // Made right after the form, so the OK handler below always finds save_.
    save_ = std::make_unique<save::TreeSave>(*arvelon_, state_, seams_);
    arvelon_->cmdOK.on_click = [this] { save_->cmdOK_Click(); };
    forms_.Register(*arvelon_);
  }
  return *arvelon_;
}

dialog::FrmSelect& Server::FrmSelect() {
  if (!select_) {
    select_ = std::make_unique<dialog::FrmSelect>(frmArvelon(), state_, seams_);
    forms_.Register(*select_);
  }
  return *select_;
}

presentation::FrmBoomColors& Server::frmBoomColors() {
  if (!colors_) {
    colors_ = std::make_unique<presentation::FrmBoomColors>(state_, seams_);
    presentation_ = std::make_unique<presentation::Presentation>(state_, seams_);
    colors_->cmdOK.on_click = [this] {
      colors_->cmdOK_Click();
      // Stores the chosen colours first, then redraws every tree with the form's layers.
      presentation_->ShowAllBomen(colors_->Layers());
    };
    forms_.Register(*colors_);
  }
  return *colors_;
}

base::Variant Server::StartArvelon(std::string StartArg) {
  state_.StartArg = std::move(StartArg);
  RunMode();
  return base::Variant();
}

bool Server::RunMode() {
  const std::string& word = state_.StartArg;
  // The load word does nothing: no start-up and no form.
  if (word == startup::kOnAcadLoad) return true;

  // Every call starts up afresh, so it works with the drawing active now.
  startup_.ConnectAcad();
  if (!startup_.StartUp()) {
    ShutDown();
    return false;
  }
  state_.tNow = seams_.process.Now();

  const bool editing = word == startup::kBoomControleBeheer ||
                       word == startup::kBoomEigenschappen ||
                       word == startup::kMaatregelenToevoegen;
  // Any word other than the three editing words shows the colours form.
  if (!editing) {
    frmBoomColors().pop_up();
    return true;
  }

  startup_.UnlockLayer(state_.BoomLayer);
  startup_.UnlockLayer(kFixedTreeLayer);
  if (!startup_.PickBoom()) return false;

  dialog::FrmArvelon& form = frmArvelon();
  if (word == startup::kBoomEigenschappen) {
    if (!form.PrepareEigenschappen()) return false;
    form.SetCaption("Boom Eigenschappen");
  } else if (word == startup::kBoomControleBeheer) {
    if (!form.PrepareControle()) return false;
    form.SetCaption("Boom Controle");
  } else {
    if (!form.PrepareMaatregel()) return false;
    form.SetCaption("Maatregel Toevoegen");
  }
  form.pop_up();
  return true;
}

void Server::ShutDown() {
  if (state_.SelEntity) state_.SelEntity->Highlight(false);
  if (arvelon_) seams_.ui.Hide(*arvelon_);
  if (colors_) seams_.ui.Hide(*colors_);
  startup_.ReleaseSelectionAndRecords();
  if (arvelon_) seams_.ui.Unload(*arvelon_);
  if (colors_) seams_.ui.Unload(*colors_);
  seams_.process.EndProcess();
}

}  // namespace arv::automation
