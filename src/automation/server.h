// All state of one server process: the run state, the start-up and picking
// steps and the automation class that dispatches on the mode word. The
// editing dialog and the colours dialog are reached through DialogSteps.
#pragma once

#include <memory>
#include <string>

#include "src/automation/vta_class.h"
#include "src/host/records.h"
#include "src/startup/startup.h"

namespace arv::automation {

// What the dispatch asks of the dialogs: the preparation of each editing
// mode, the caption and showing of the tree dialog, and the colours dialog.
class DialogSteps {
 public:
  virtual ~DialogSteps() = default;
  virtual bool PrepareEigenschappen() = 0;
  virtual bool PrepareControle() = 0;
  virtual bool PrepareMaatregel() = 0;
  virtual void SetArvelonCaption(const std::string& caption) = 0;
  virtual void PopUpArvelon() = 0;
  virtual void PopUpBoomColors() = 0;
};

struct ServerSeams {
  host::CadHost& cad;
  host::SettingsStore& settings;
  host::Windowing& ui;
  host::Process& process;
  host::RecordSourceFactory& records;
  const base::Locale& locale;
};

class Server : private ModeSteps {
 public:
  Server(const ServerSeams& seams, DialogSteps& dialogs);

  // The automation method of VTAClass.
  base::Variant StartArvelon(std::string StartArg) {
    return vta_.StartArvelon(std::move(StartArg));
  }

  startup::RunState& State() { return state_; }
  startup::Startup& Steps() { return startup_; }

 private:
  bool ConnectAcad() override { return startup_.ConnectAcad(); }
  bool StartUp() override { return startup_.StartUp(); }
  void ShutDown() override { startup_.ShutDown(); }
  void SetNow() override { state_.tNow = process_.Now(); }
  bool UnlockLayer(const std::string& layer) override { return startup_.UnlockLayer(layer); }
  bool PickBoom() override { return startup_.PickBoom(); }
  bool PrepareEigenschappen() override { return dialogs_.PrepareEigenschappen(); }
  bool PrepareControle() override { return dialogs_.PrepareControle(); }
  bool PrepareMaatregel() override { return dialogs_.PrepareMaatregel(); }
  void SetArvelonCaption(const std::string& caption) override {
    dialogs_.SetArvelonCaption(caption);
  }
  void PopUpArvelon() override { dialogs_.PopUpArvelon(); }
  void PopUpBoomColors() override { dialogs_.PopUpBoomColors(); }

  host::Process& process_;
  DialogSteps& dialogs_;
  startup::RunState state_;
  startup::Startup startup_;
  VTAClass vta_;
};

}  // namespace arv::automation
