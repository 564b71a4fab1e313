// Carrying out a session script on the server's own models, in process:
// every action of the user goes through the server's event runner, as a
// real window's would.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "app/script_line.h"
#include "app/transcript.h"
#include "src/automation/server.h"

namespace arv::app {

struct ScriptSeams {
  automation::Server& server;
  TranscriptUi& ui;
  Transcript& transcript;
  // The CAD side's previous selection (empty: nothing was picked).
  std::function<void(std::vector<std::string>)> select;
  // True once the server ended itself.
  std::function<bool()> ended;
};

class ScriptRunner : public ScriptDriver {
 public:
  explicit ScriptRunner(const ScriptSeams& seams) : seams_(seams) {}

  // One line; blank lines and lines starting with '#' do nothing.
  void Run(std::string_view line) { Carry(ParseScriptLine(line)); }
  void Carry(const ScriptLine& line) override;
  bool Ended() override { return seams_.ended(); }

  // Every line of the stream in order (see RunScript).
  int RunAll(std::istream& script, std::ostream& errors);

 private:
  host::Form& FormNamed(std::string_view name);
  host::Control& Target(const ScriptLine& line);
  void Call(std::string mode);

  ScriptSeams seams_;
};

}  // namespace arv::app
