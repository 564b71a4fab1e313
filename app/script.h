// Carrying out a session script line by line: select, call, answer, the
// user's actions on the dialogs (set, pick, check, tab, color, click,
// dblclick, key, close) and dump. Every action goes through the server's
// event runner, as a real window's would.
#pragma once

#include <functional>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/transcript.h"
#include "src/automation/server.h"

namespace arv::app {

// A line that cannot be carried out: unknown verb, form or control, the
// wrong kind of control, an index outside a list, a bad number.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The handles of a selection "H1,H2,...", as the script's select and the
// command line's --select take it: none for an empty list; an empty handle
// (two commas in a row, or one at either end) is a ScriptError.
std::vector<std::string> SplitHandles(std::string_view list);

struct ScriptSeams {
  automation::Server& server;
  TranscriptUi& ui;
  Transcript& transcript;
  // The CAD side's previous selection (empty: nothing was picked).
  std::function<void(std::vector<std::string>)> select;
  // True once the server ended itself.
  std::function<bool()> ended;
};

class ScriptRunner {
 public:
  explicit ScriptRunner(const ScriptSeams& seams) : seams_(seams) {}

  // One line; blank lines and lines starting with '#' do nothing.
  void Run(std::string_view line);

  // Every line of the stream in order. 0 when the script ran to its end or
  // the server ended itself; 1 when a line could not be carried out or a
  // question came with no queued answer (named on `errors`).
  int RunAll(std::istream& script, std::ostream& errors);

 private:
  host::Form& FormNamed(std::string_view name);
  host::Control& Target(std::string_view target, bool shown);
  void Call(std::string mode);

  ScriptSeams seams_;
};

}  // namespace arv::app
