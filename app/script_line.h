// The script language of a session, parsed a line at a time, and the loop
// that carries a script out. What a line does to the session is the
// driver's: in-process on the server's models, or, on Windows, on the real
// server's real windows from another process.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

struct ScriptLine {
  enum class Verb {
    kNothing,  // blank, or a comment
    kSelect,
    kCall,
    kAnswer,
    kDump,
    kClose,
    kSet,
    kPick,
    kCheck,
    kTab,
    kColor,
    kClick,
    kDblClick,
    kKey,
  };
  Verb verb = Verb::kNothing;
  std::vector<std::string> handles;  // select
  std::string form, control;         // the form (dump, close) or FORM.CONTROL
  std::string text;                  // call's mode, set's text, tab's caption
  int number = 0;                    // pick, check, color, key
  bool yes = false;                  // answer
};

// Raises ScriptError for a line that is no script line.
ScriptLine ParseScriptLine(std::string_view line);

class ScriptDriver {
 public:
  virtual ~ScriptDriver() = default;
  // Raises ScriptError when the line cannot be carried out.
  virtual void Carry(const ScriptLine& line) = 0;
  // True once the server ended itself.
  virtual bool Ended() = 0;
};

// Every line of the stream in order; "ended" goes to the transcript when the
// server ended itself. 0 when the script ran to its end or the server ended
// itself; 1 when a line could not be carried out or a question came with no
// queued answer (named on `errors`).
int RunScript(std::istream& script, std::ostream& errors, ScriptDriver& driver,
              const std::function<void()>& ended);

}  // namespace arv::app
