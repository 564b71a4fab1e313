// arvdemo: makes the demo installation (tools/demo/demo.h) and says where.
#include <charconv>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/datetime.h"
#include "src/base/error.h"
#include "tools/demo/demo.h"

namespace {

// Printed on its own for --help and after every argument error.
constexpr char kUsage[] =
    R"(Usage:
  arvdemo --root DIR [--seed N] [--trees N] [--rows N] [--today YYYY-MM-DD]
          [--login NAME] [--program PATH] [--replace]

Makes a complete demo installation in DIR:
  DIR/acad15/vta/                      the program folder (PATH copied in)
  DIR/Klvdata/freetables.db            users table "default": NAME -> DIR/project
  DIR/project/dbf/kolvani.dbc          the project container
  DIR/project/tekeningen/Centrum.dxf   the map drawing, map number 1001

  --seed N        the same seed gives the same files (default 1)
  --trees N       tree symbols on the map (default 300, at least 34)
  --rows N        inspections and measures of those trees (default 5 a tree)
  --today DATE    the day the cases of "today" and "due" are made for
                  (default: the current date)
  --login NAME    the user of the users table (default: the logged-on user)
  --program PATH  copies the program into the program folder
  --replace       makes files an earlier run left again instead of refusing

Exit status: 0 done, 1 the installation could not be made, 2 wrong arguments.
)";

// Returns exit status 2 so that main can write `return Usage(...)`.
int Usage(const std::string& problem) {
  std::cerr << "arvdemo: " << problem << "\n\n" << kUsage;
  return 2;
}

// from_chars takes an optional leading minus but no plus sign or spaces. The end check rejects
// trailing characters, so "12x" fails.
bool ParseNumber(std::string_view text, long long& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The text must be exactly ten characters with dashes at positions 4 and 7. A one-digit month
// fails the length check, and a day past the month's end fails IsValidDate.
bool ParseDate(std::string_view text, arv::base::DateTime& value) {
  long long year = 0, month = 0, day = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      !ParseNumber(text.substr(0, 4), year) || !ParseNumber(text.substr(5, 2), month) ||
      !ParseNumber(text.substr(8, 2), day) ||
      !arv::base::DateTime::IsValidDate(static_cast<int>(year), static_cast<int>(month),
                                        static_cast<int>(day))) {
    return false;
  }
  value = arv::base::DateTime::FromParts(static_cast<int>(year), static_cast<int>(month),
                                         static_cast<int>(day));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Skips argv[0], the program name.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  arv::demo::Options options;
  // Options are read left to right. A repeated option overwrites the earlier value, so the last
  // one wins.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--replace") {
      options.replace = true;
      continue;
    }
    // Every option apart from --help, -h and --replace takes the next argument as its value, even
    // when that argument starts with dashes.
    if (i + 1 >= args.size()) return Usage(std::string(arg) + " needs a value");
    const std::string_view value = args[++i];
    long long number = 0;
    if (arg == "--root") {
      options.root = std::string(value);
    } else if (arg == "--seed") {
      // Negative values are rejected before the cast to unsigned.
      if (!ParseNumber(value, number) || number < 0) return Usage("--seed takes a number");
      options.seed = static_cast<std::uint64_t>(number);
    } else if (arg == "--trees") {
      // MinimumTrees is the number of fixed cases, and each of them needs a tree of its own.
      if (!ParseNumber(value, number) || number < arv::demo::MinimumTrees()) {
        return Usage("--trees takes a number of at least " +
                     std::to_string(arv::demo::MinimumTrees()));
      }
      options.trees = number;
    } else if (arg == "--rows") {
      if (!ParseNumber(value, number) || number < 0) return Usage("--rows takes a number");
      options.rows = number;
    } else if (arg == "--today") {
      if (!ParseDate(value, options.today)) return Usage("--today takes a date YYYY-MM-DD");
    } else if (arg == "--login") {
      if (value.empty()) return Usage("--login takes a name");
      options.login = std::string(value);
    } else if (arg == "--program") {
      options.program = std::string(value);
    } else {
      return Usage("unknown option " + std::string(arg));
    }
  }
  // --root is checked after the loop, so it may appear anywhere on the command line.
  if (options.root.empty()) return Usage("--root is missing");
  // The program's own errors and filesystem errors become exit status 1. Other exceptions are not
  // caught here.
  try {
    std::cout << arv::demo::Describe(arv::demo::Generate(options));
  } catch (const arv::base::Error& e) {
    std::cerr << "arvdemo: " << e.what() << "\n";
    return 1;
  } catch (const std::filesystem::filesystem_error& e) {
    std::cerr << "arvdemo: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
