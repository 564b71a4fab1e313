/*
 * Turns the program's arguments into an Options value, one argument at a time. An option that
 * takes a value consumes the next argument, and the first bare argument becomes the mode. A second
 * bare argument or an unknown "--" option raises BadArguments. ParseNow reads the fixed --now
 * pattern and leaves range checks to base::DateTime::FromParts.
 */
#include "app/options.h"

#include <cstdio>

#include "app/script_line.h"
#include "src/base/error.h"

namespace arv::app {

base::DateTime ParseNow(const std::string& text, const std::string& option) {
  int y, mo, d, h, mi, s;
  char rest;
  // sscanf returns 7 when anything follows the seconds, because %c then matches. So "2024-03-05
  // 14:30:00" gives 6 and passes, and "2024-03-05 14:30:00Z" gives 7 and is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &rest) !=
      6) {
    throw BadArguments(option + " takes \"YYYY-MM-DD HH:MM:SS\", not '" + text + "'");
  }
  try {
    return base::DateTime::FromParts(y, mo, d, h, mi, s);
  } catch (const base::Error&) {
    throw BadArguments(option + ": '" + text + "' is no valid date and time");
  }
}

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw BadArguments(arg + " needs a value");
      // Advances i so the loop skips the value; an option given twice keeps its last value.
      return args[++i];
    };
    if (arg == "--drawing") {
      o.drawing = value();
    } else if (arg == "--select") {
      const std::string list = value();
      try {
        o.select = SplitHandles(list);
      } catch (const ScriptError& e) {
        throw BadArguments("--select: " + std::string(e.what()) + " '" + list + "'");
      }
    } else if (arg == "--login") {
      o.login = value();
    } else if (arg == "--settings") {
      o.settings = value();
    } else if (arg == "--locale") {
      const std::string name = value();
      o.locale = base::Locale::Find(name);
      if (o.locale == nullptr)
        throw BadArguments("--locale takes nl-NL or en-US, not '" + name + "'");
      o.locale_name = name;
    } else if (arg == "--now") {
      o.now_text = value();
      o.now = ParseNow(*o.now_text);
    } else if (arg == "--script") {
      o.script = value();
    } else if (arg == "--picture") {
      o.picture = value();
    } else if (arg == "--list") {
      o.list = value();
    } else if (arg.starts_with("--")) {
      throw BadArguments("unknown option " + arg);
    } else if (!o.mode) {
      o.mode = arg;
    } else {
      throw BadArguments("more than one MODE: '" + *o.mode + "' and '" + arg + "'");
    }
  }
  // Checked after the loop, so --picture may come before --drawing.
  if (o.picture && !o.drawing) throw BadArguments("--picture needs --drawing");
  return o;
}

}  // namespace arv::app
