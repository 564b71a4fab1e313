#include "app/script.h"

#include <charconv>

#include "app/dump.h"
#include "src/base/error.h"

namespace arv::app {

namespace {

// The first word of `rest` and what follows the one blank after it.
std::pair<std::string_view, std::string_view> Split(std::string_view rest) {
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return {rest, {}};
  return {rest.substr(0, blank), rest.substr(blank + 1)};
}

int Number(std::string_view text, std::string_view what) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    throw ScriptError(std::string(what) + " must be a whole number, not '" + std::string(text) +
                      "'");
  }
  return value;
}

}  // namespace

std::vector<std::string> SplitHandles(std::string_view list) {
  std::vector<std::string> handles;
  if (list.empty()) return handles;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view handle = list.substr(0, comma);
    if (handle.empty()) throw ScriptError("an empty handle in the selection");
    handles.emplace_back(handle);
    if (comma == std::string_view::npos) return handles;
    list.remove_prefix(comma + 1);
  }
}

host::Form& ScriptRunner::FormNamed(std::string_view name) {
  return seams_.server.Forms().Get(name);
}

host::Control& ScriptRunner::Target(std::string_view target, bool shown) {
  const std::size_t dot = target.find('.');
  if (dot == std::string_view::npos) {
    throw ScriptError("'" + std::string(target) + "' is not FORM.CONTROL");
  }
  host::Form& form = FormNamed(target.substr(0, dot));
  host::Control* control = form.Find(target.substr(dot + 1));
  if (control == nullptr) {
    throw ScriptError("form " + form.Name() + " has no control '" +
                      std::string(target.substr(dot + 1)) + "'");
  }
  // The user can only reach what is on a window that is shown.
  if (shown && !form.Visible()) throw ScriptError("form " + form.Name() + " is not shown");
  return *control;
}

void ScriptRunner::Call(std::string mode) {
  try {
    seams_.server.StartArvelon(std::move(mode));
  } catch (const base::Error& error) {
    seams_.transcript.Event("error", error.what());
  }
}

void ScriptRunner::Run(std::string_view line) {
  // The texts go into the database and the drawing, where a NUL would end
  // them early or be stored inside them.
  if (line.find('\0') != std::string_view::npos) throw ScriptError("a NUL character in the line");
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);  // a byte-order mark
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos || line[first] == '#') return;
  const auto [verb, rest] = Split(line);
  host::EventRunner& user = seams_.server.Events();
  try {
    if (verb == "select") {
      seams_.select(SplitHandles(rest));
    } else if (verb == "call") {
      Call(std::string(rest));
    } else if (verb == "answer") {
      if (rest != "yes" && rest != "no") throw ScriptError("answer takes yes or no");
      seams_.ui.Queue(rest == "yes");
    } else if (verb == "dump") {
      seams_.transcript.Raw("state: " + DumpForm(FormNamed(rest)));
    } else if (verb == "close") {
      host::Form& form = FormNamed(rest);
      if (!form.Visible()) throw ScriptError("form " + form.Name() + " is not shown");
      user.Close(form);
    } else {
      const auto [target, argument] = Split(rest);
      if (verb == "set") {
        user.Type(Target(target, true), std::string(argument));
      } else if (verb == "pick") {
        user.Pick(Target(target, true), Number(argument, "the entry"));
      } else if (verb == "check") {
        user.Check(Target(target, true), Number(argument, "the check state"));
      } else if (verb == "tab") {
        user.SelectTab(Target(target, true), argument);
      } else if (verb == "color") {
        user.PickColor(Target(target, true), Number(argument, "the colour"));
      } else if (verb == "click" && argument.empty()) {
        user.Click(Target(target, true));
      } else if (verb == "dblclick" && argument.empty()) {
        user.DblClick(Target(target, true));
      } else if (verb == "key") {
        user.Key(Target(target, true), Number(argument, "the key code"));
      } else {
        throw ScriptError("unknown script line '" + std::string(line) + "'");
      }
    }
  } catch (const host::UsageError& error) {
    throw ScriptError(error.what());
  }
}

int ScriptRunner::RunAll(std::istream& script, std::ostream& errors) {
  std::string line;
  for (int number = 1; std::getline(script, line); ++number) {
    try {
      Run(line);
    } catch (const ScriptError& error) {
      errors << "arvelon: script line " << number << ": " << error.what() << '\n';
      return 1;
    } catch (const NoAnswer& error) {
      errors << "arvelon: script line " << number << ": " << error.what() << '\n';
      return 1;
    }
    if (seams_.ended()) {
      seams_.transcript.Raw("ended");
      return 0;
    }
  }
  return 0;
}

}  // namespace arv::app
