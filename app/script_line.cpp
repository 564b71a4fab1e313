/*
 * Parses one script line into a ScriptLine and runs a script through a ScriptDriver. The first
 * word picks the verb. Select, call, answer, dump and close take the rest of the line whole.
 * Control verbs take FORM.CONTROL and an argument whose kind comes from kControlVerbs. RunScript
 * reads lines in order and stops at the first failing line or as soon as the driver reports that
 * the server ended.
 */
#include "app/script_line.h"

#include <charconv>

#include "app/transcript.h"

namespace arv::app {

namespace {

using Verb = ScriptLine::Verb;

// The first word of `rest` and what follows the one blank after it.
std::pair<std::string_view, std::string_view> Split(std::string_view rest) {
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return {rest, {}};
  // Only the first blank splits the line, so "set F.C a b" gives "set", then "F.C", then "a b" as
  // the text.
  return {rest.substr(0, blank), rest.substr(blank + 1)};
}

int Number(std::string_view text, std::string_view what) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes no leading '+' or blank and stops at the first non-digit, so "12x" ends
  // before the x and is refused. A value beyond int sets ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    throw ScriptError(std::string(what) + " must be a whole number, not '" + std::string(text) +
                      "'");
  }
  return value;
}

// The verbs that act on one control, with what their argument is.
struct ControlVerb {
  std::string_view word;
  Verb verb;
  enum { kText, kNumber, kNone } argument;
  std::string_view number_is;
};
constexpr ControlVerb kControlVerbs[] = {
    {"set", Verb::kSet, ControlVerb::kText, {}},
    {"pick", Verb::kPick, ControlVerb::kNumber, "the entry"},
    {"check", Verb::kCheck, ControlVerb::kNumber, "the check state"},
    {"tab", Verb::kTab, ControlVerb::kText, {}},
    {"color", Verb::kColor, ControlVerb::kNumber, "the colour"},
    {"click", Verb::kClick, ControlVerb::kNone, {}},
    {"dblclick", Verb::kDblClick, ControlVerb::kNone, {}},
    {"key", Verb::kKey, ControlVerb::kNumber, "the key code"},
};

}  // namespace

std::vector<std::string> SplitHandles(std::string_view list) {
  std::vector<std::string> handles;
  if (list.empty()) return handles;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view handle = list.substr(0, comma);
    if (handle.empty()) throw ScriptError("an empty handle in the selection");
    handles.emplace_back(handle);
    // With "A,,B" the second handle is empty and throws. With "A," the empty rest after the comma
    // fails the same way.
    if (comma == std::string_view::npos) return handles;
    list.remove_prefix(comma + 1);
  }
}

ScriptLine ParseScriptLine(std::string_view line) {
  // The texts go into the database and the drawing, where a NUL would end
  // them early or be stored inside them.
  if (line.find('\0') != std::string_view::npos) throw ScriptError("a NUL character in the line");
  // Strips the carriage return left on a line from a CRLF file.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);  // a byte-order mark
  ScriptLine out;
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos || line[first] == '#') return out;
  const auto [verb, rest] = Split(line);
  if (verb == "select") {
    out.verb = Verb::kSelect;
    out.handles = SplitHandles(rest);
  } else if (verb == "call") {
    out.verb = Verb::kCall;
    out.text = rest;
  } else if (verb == "answer") {
    if (rest != "yes" && rest != "no") throw ScriptError("answer takes yes or no");
    out.verb = Verb::kAnswer;
    out.yes = rest == "yes";
  } else if (verb == "dump" || verb == "close") {
    out.verb = verb == "dump" ? Verb::kDump : Verb::kClose;
    out.form = rest;
  } else {
    const auto [target, argument] = Split(rest);
    const ControlVerb* known = nullptr;
    for (const ControlVerb& v : kControlVerbs) {
      // A verb without an argument matches only when nothing follows its target, so "click F.C
      // now" is an unknown line.
      if (v.word == verb && (v.argument != ControlVerb::kNone || argument.empty())) known = &v;
    }
    if (known == nullptr) throw ScriptError("unknown script line '" + std::string(line) + "'");
    const std::size_t dot = target.find('.');
    if (dot == std::string_view::npos) {
      throw ScriptError("'" + std::string(target) + "' is not FORM.CONTROL");
    }
    out.verb = known->verb;
    out.form = target.substr(0, dot);
    // Only the first dot splits, so the control name may hold further dots.
    out.control = target.substr(dot + 1);
    if (known->argument == ControlVerb::kText) out.text = argument;
    if (known->argument == ControlVerb::kNumber) out.number = Number(argument, known->number_is);
  }
  return out;
}

int RunScript(std::istream& script, std::ostream& errors, ScriptDriver& driver,
              const std::function<void()>& ended) {
  std::string line;
  // Numbers count from 1 and name the failing line in the error.
  for (int number = 1; std::getline(script, line); ++number) {
    try {
      driver.Carry(ParseScriptLine(line));
    } catch (const ScriptError& error) {
      errors << "arvelon: script line " << number << ": " << error.what() << '\n';
      return 1;
    } catch (const NoAnswer& error) {
      errors << "arvelon: script line " << number << ": " << error.what() << '\n';
      return 1;
    }
    // Checked after each line, so the lines after the one that ended the server are never read.
    if (driver.Ended()) {
      ended();
      return 0;
    }
  }
  return 0;
}

}  // namespace arv::app
