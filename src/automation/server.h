// All state of one server process and its single composition root: the run
// state, the start-up and picking steps, the three dialogs (created on first
// use, then kept), the registry of those forms by name for scripts and
// views, and the runner of user events. The server dispatches the mode word
// to the dialogs and connects each dialog event to its handler.
#pragma once

#include <memory>
#include <string>

#include "src/base/variant.h"
#include "src/dialog/frm_arvelon.h"
#include "src/dialog/frm_select.h"
#include "src/host/events.h"
#include "src/host/records.h"
#include "src/presentation/frm_boom_colors.h"
#include "src/save/tree_save.h"
#include "src/startup/startup.h"

namespace arv::automation {

inline constexpr char kFixedTreeLayer[] = "Bomen";

struct ServerSeams {
  host::CadHost& cad;
  host::SettingsStore& settings;
  host::Windowing& ui;
  host::Process& process;
  host::RecordSourceFactory& records;
  const base::Locale& locale;
};

class Server {
 public:
  explicit Server(const ServerSeams& seams);
  ~Server();
  // It holds references into itself.
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  Server(Server&&) = delete;
  Server& operator=(Server&&) = delete;

  // One call of the automation method (VTAClass passes it on): records the
  // mode word and dispatches on it. Always returns the empty value; errors
  // nothing below handles reach the caller as exceptions.
  base::Variant StartArvelon(std::string StartArg);

  // Dispatches the mode word of the latest call (StartArg). True when the
  // call did what the mode asks; false when picking or the preparation failed
  // (the failing step has told the user) or the start-up failed and the
  // process was ended.
  bool RunMode();

  startup::RunState& State() { return state_; }
  startup::Startup& Steps() { return startup_; }
  host::FormRegistry& Forms() { return forms_; }
  host::EventRunner& Events() { return events_; }

  // The dialogs, created on first use.
  dialog::FrmArvelon& frmArvelon();
  dialog::FrmSelect& FrmSelect();
  presentation::FrmBoomColors& frmBoomColors();

 private:
  // After a failed start-up: clean up, unload the dialogs, end the process.
  void ShutDown();

  startup::Seams seams_;
  startup::RunState state_;
  startup::Startup startup_;
  host::FormRegistry forms_;
  host::EventRunner events_;
  std::unique_ptr<dialog::FrmArvelon> arvelon_;
  std::unique_ptr<save::TreeSave> save_;
  std::unique_ptr<dialog::FrmSelect> select_;
  std::unique_ptr<presentation::FrmBoomColors> colors_;
  std::unique_ptr<presentation::Presentation> presentation_;
};

}  // namespace arv::automation
