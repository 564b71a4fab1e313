// arvdb: makes the empty databases the add-on works on, for the demo and for
// trying things out. It never touches an existing file.
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/dialect/connection_text.h"
#include "platform/sqlite/create.h"
#include "src/base/error.h"
#include "src/schema/tables.h"

namespace {

// Printed whole on --help to standard output and after every argument problem to standard error;
// the exit statuses it lists are those main returns.
constexpr char kUsage[] =
    R"(Usage:
  arvdb container FILE [--soort NAME]
      Creates an empty project container: the SQLite file FILE (by
      convention <project>/dbf/kolvani.dbc) with the tables bconfig, init,
      groep, kenmerk, kaart, wijk, objec, urgentie, elem, bomen and the
      species table, and the indexes the add-on's queries use. NAME (default
      "soort") names the species table and the species column of elem; put
      the same name in bconfig.soort.
  arvdb freetables FOLDER
      Creates FOLDER/freetables.db, the free-table store of the main
      application's folder (by convention <root>/Klvdata), holding the users
      table "default" (username, bestand).
  arvdb --help
      Shows this text.

Missing parent folders are made. An existing file is never overwritten.
Exit status: 0 done, 1 the database could not be made, 2 wrong arguments.
)";

// Always returns 2, so main returns its result directly as the status for wrong arguments.
int Usage(const std::string& problem) {
  std::cerr << "arvdb: " << problem << "\n\n" << kUsage;
  return 2;
}

// A bare file name has no parent, so nothing is made; folders that already exist are left as they
// are.
void MakeParent(const std::filesystem::path& file) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
}

}  // namespace

int main(int argc, char** argv) {
  // The program name is dropped, so args[0] is the command.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("nothing to do");
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return 0;
  }
  try {
    if (args[0] == "container") {
      std::string soort = "soort";
      // container takes exactly two or four arguments; with four, the third must be --soort and
      // the name non-empty, so "container x.dbc --soort" (three) is refused.
      if (args.size() == 4 && args[2] == "--soort" && !args[3].empty()) {
        soort = args[3];
      } else if (args.size() != 2) {
        return Usage("container takes FILE and optionally --soort NAME");
      }
      const std::filesystem::path file(args[1]);
      MakeParent(file);
      arv::sqlite::CreateDatabase(file.string(), arv::schema::ContainerDdl(soort));
      std::cout << "created container " << file.string() << "\n";
      return 0;
    }
    if (args[0] == "freetables") {
      if (args.size() != 2) return Usage("freetables takes FOLDER");
      // The file name inside FOLDER comes from kFreeTablesFile, not from the command line.
      const std::filesystem::path file =
          std::filesystem::path(args[1]) / arv::dialect::kFreeTablesFile;
      MakeParent(file);
      arv::sqlite::CreateDatabase(file.string(), arv::schema::FreeTableDdl());
      std::cout << "created free-table store " << file.string() << "\n";
      return 0;
    }
  } catch (const arv::base::Error& e) {
    std::cerr << "arvdb: " << e.what() << "\n";
    return 1;
  } catch (const std::filesystem::filesystem_error& e) {
    std::cerr << "arvdb: " << e.what() << "\n";
    return 1;
  }
  // Reached only when the first argument matches no command.
  return Usage("unknown command '" + std::string(args[0]) + "'");
}
