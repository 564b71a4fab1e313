// Start-up of every call: attach to the CAD program, read the status colours,
// find the user's project database through the users table, connect the
// record sources, read the configuration and the drawing's map number; the
// shut-down after a failed start-up; and the drawing context: picking the
// tree from the previous selection and opening and unlocking layers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "src/base/locale.h"
#include "src/host/cad.h"
#include "src/host/forms.h"
#include "src/host/process.h"
#include "src/host/records.h"
#include "src/host/settings.h"
#include "src/startup/run_state.h"

namespace arv::startup {

struct Seams {
  host::CadHost& cad;
  host::SettingsStore& settings;
  host::Windowing& ui;
  host::Process& process;
  const base::Locale& locale;
};

inline constexpr char kSettingsApplication[] = "AcadArvelon";
inline constexpr char kSettingsSection[] = "Settings";

class Startup {
 public:
  Startup(RunState& state, const Seams& seams) : state_(state), seams_(seams) {}

  // Start-up and shut-down.
  bool ConnectAcad();
  bool StartUp();
  std::int16_t GetColorSetting(const std::string& key, std::int16_t default_value);
  std::string GetProjectPath();
  bool CheckBconfig();
  std::string GetSoortField();
  std::string GetPresLayer();
  std::string GetElemFilter();
  std::string GetBoomLayer();
  // The part of the shut-down after a failed start-up that is not the
  // dialogs': clears the picked selection and closes the open record sets.
  void ReleaseSelectionAndRecords();

  // Drawing context and picking.
  bool GetKaart();
  bool PickBoom();
  std::shared_ptr<host::CadSelectionSet> MakeSelset(std::int16_t code1, const std::string& value1,
                                                    const std::string& set_name, std::int16_t code2,
                                                    const std::string& value2);
  bool OpenLayer(const std::string& layer);
  bool UnlockLayer(const std::string& layer);

  // The connection texts the record sources get.
  static std::string UsersConnection(const std::string& root);
  static std::string ProjectConnection(const std::string& project_folder);

 private:
  // Sets the query on AdoZoek and runs it; true when it has rows.
  bool Query(const std::string& sql);
  // A field of AdoZoek's first row as trimmed text; NULL counts as empty.
  std::string FirstText(const std::string& field);
  std::string Variable(const std::string& name);

  RunState& state_;
  Seams seams_;
};

}  // namespace arv::startup
