// A server on a real installation (SQLite files in a temporary folder, read
// through the adapter this run chooses: see tests/platform/odbc/adapters.h) with
// the CAD double holding the map "Noord.DWG" (map 7) and a symbol of the tree
// block on the tree layer for every tree of the installation, the scripted
// windowing, in-memory settings and a fixed clock (9 March 2024 10:00).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/automation/server.h"
#include "tests/automation/installation.h"
#include "tests/doubles/fake_cad.h"
#include "tests/doubles/fixed_process.h"
#include "tests/doubles/memory_settings.h"
#include "tests/doubles/scripted_ui.h"
#include "tests/platform/odbc/adapters.h"

namespace arv::fixtures {

using Strings = std::vector<std::string>;

class ServerFixture : public testing::Test {
 protected:
  ServerFixture() {
    process_.program_folder = install_.ProgramFolder();
    doc().SetVariable("LoginName", "jan");
    doc().SetVariable("DWGNAME", "Noord.DWG");
    doc().SetVariable("CLAYER", "Huidig");
    doc().AddLayer("Huidig");
    doc().AddLayer("Bomen") = {"Bomen", true, false, false};
    doc().AddInsert("2F", "BOOM", "Bomen", {10, 20, 0});
  }

  // Created on first use, so a test can prepare the installation first.
  automation::Server& server() {
    if (!server_) {
      records_ = test_support::MakeRecordSources(test_support::AdapterOfThisRun(), *locale_);
      server_ = std::make_unique<automation::Server>(
          automation::ServerSeams{cad_, settings_, *windowing_, process_, *records_, *locale_});
    }
    return *server_;
  }
  startup::RunState& state() { return server().State(); }
  doubles::FakeDocument& doc() { return *cad_.document; }
  // A dialog the calls so far created, or nullptr.
  host::Form* form(const char* name) { return server().Forms().Find(name); }

  // The user picks the tree symbol `handle` and the CAD side calls `mode`.
  void Call(const std::string& mode, const std::string& handle) {
    doc().previous_selection = {handle};
    server().StartArvelon(mode);
  }

  // The windowing the server uses, the scripted one unless a test sets
  // another before the server is first used.
  host::Windowing* windowing_ = &ui_;
  // The user's locale; set before the server is first used.
  const base::Locale* locale_ = &base::Locale::Dutch();
  Installation install_;
  doubles::FakeCad cad_;
  doubles::MemorySettings settings_;
  doubles::ScriptedUi ui_;
  doubles::FixedProcess process_;
  std::unique_ptr<host::RecordSourceFactory> records_;
  std::unique_ptr<automation::Server> server_;
};

}  // namespace arv::fixtures
