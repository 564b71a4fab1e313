/*
 * Carries parsed script lines out against the server's own models. Each user action goes to the
 * server's event runner, calls go to StartArvelon, and answers wait in the TranscriptUi queue
 * until a question takes them. Failures caused by the script become ScriptError, so RunScript
 * stops on that line.
 */
#include "app/script.h"

#include "app/dump.h"
#include "src/base/error.h"

namespace arv::app {

host::Form& ScriptRunner::FormNamed(std::string_view name) {
  return seams_.server.Forms().Get(name);
}

host::Control& ScriptRunner::Target(const ScriptLine& line) {
  host::Form& form = FormNamed(line.form);
  host::Control* control = form.Find(line.control);
  if (control == nullptr) {
    throw ScriptError("form " + form.Name() + " has no control '" + line.control + "'");
  }
  // The user can only reach what is on a window that is shown.
  if (!form.Visible()) throw ScriptError("form " + form.Name() + " is not shown");
  return *control;
}

void ScriptRunner::Call(std::string mode) {
  try {
    seams_.server.StartArvelon(std::move(mode));
  } catch (const base::Error& error) {
    seams_.transcript.Event("error", error.what());
  }
}

void ScriptRunner::Carry(const ScriptLine& line) {
  using Verb = ScriptLine::Verb;
  host::EventRunner& user = seams_.server.Events();
  try {
    switch (line.verb) {
      case Verb::kNothing:
        break;
      case Verb::kSelect:
        seams_.select(line.handles);
        break;
      case Verb::kCall:
        Call(line.text);
        break;
      // Only queues the answer, so it must come before the line whose question takes it.
      case Verb::kAnswer:
        seams_.ui.Queue(line.yes);
        break;
      case Verb::kDump:
        seams_.transcript.Raw("state: " + DumpForm(FormNamed(line.form)));
        break;
      case Verb::kClose: {
        host::Form& form = FormNamed(line.form);
        if (!form.Visible()) throw ScriptError("form " + form.Name() + " is not shown");
        user.Close(form);
        break;
      }
      case Verb::kSet:
        user.Type(Target(line), line.text);
        break;
      case Verb::kPick:
        user.Pick(Target(line), line.number);
        break;
      case Verb::kCheck:
        user.Check(Target(line), line.number);
        break;
      case Verb::kTab:
        user.SelectTab(Target(line), line.text);
        break;
      case Verb::kColor:
        user.PickColor(Target(line), line.number);
        break;
      case Verb::kClick:
        user.Click(Target(line));
        break;
      case Verb::kDblClick:
        user.DblClick(Target(line));
        break;
      case Verb::kKey:
        user.Key(Target(line), line.number);
        break;
    }
  } catch (const host::UsageError& error) {
    throw ScriptError(error.what());
  }
}

int ScriptRunner::RunAll(std::istream& script, std::ostream& errors) {
  return RunScript(script, errors, *this, [this] { seams_.transcript.Raw("ended"); });
}

}  // namespace arv::app
