// The command line of the CAD side's stand-in, the same on Linux and on
// Windows.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/base/datetime.h"
#include "src/base/locale.h"

namespace arv::app {

inline constexpr char kUsage[] =
    "usage: arvelon [--drawing FILE.dxf] [--select H1,H2,...] [--login NAME]\n"
    "               [--settings FILE] [--locale nl-NL|en-US] [--now \"YYYY-MM-DD HH:MM:SS\"]\n"
    "               [--script FILE|-] [--picture FILE.png] [--list FILE.xlsx|FILE.csv]\n"
    "               [MODE]\n";

struct Options {
  std::optional<std::string> drawing, login, settings, script, picture, list, mode;
  std::vector<std::string> select;
  const base::Locale* locale = &base::Locale::Dutch();
  // As the locale was named on the command line, when it was.
  std::optional<std::string> locale_name;
  std::optional<base::DateTime> now;
  std::optional<std::string> now_text;  // as given
};

class BadArguments : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "YYYY-MM-DD HH:MM:SS"; raises BadArguments naming `option`.
base::DateTime ParseNow(const std::string& text, const std::string& option = "--now");

// The arguments after the program's name; raises BadArguments.
Options ParseOptions(const std::vector<std::string>& args);

}  // namespace arv::app
