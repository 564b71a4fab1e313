/*
 * Builds a whole demo installation under one root folder and reports what it made. Generate checks
 * the options, settles the date and the login, derives every path from the root, clears earlier
 * outputs and makes the folders before it writes anything. It then draws the town once from a
 * Random seeded with the options' seed and hands that same town to the container and drawing
 * writers, so both describe the same elements; the users table and the optional program copy come
 * alongside. Describe only formats the Result that Generate returns.
 */
#include "tools/demo/demo.h"

#include <system_error>
#include <vector>

#include "platform/os/file_system.h"
#include "src/base/error.h"
#include "tools/demo/model.h"
#include "tools/demo/random.h"
#include "tools/demo/writers.h"

namespace arv::demo {

namespace fs = std::filesystem;

namespace {

// An output file may only be there when it is to be replaced.
void Clear(const fs::path& file, bool replace) {
  // With an error code passed in, a file whose status cannot be read counts as absent instead of
  // throwing.
  std::error_code ec;
  if (!fs::exists(file, ec)) return;
  // Without replace nothing is ever removed, so refusing to run leaves the files of an earlier run
  // as they were.
  if (!replace) {
    throw base::Error(file.string() + " already exists; --replace makes it again");
  }
  fs::remove(file, ec);
  if (ec) throw base::Error("cannot replace " + file.string() + ": " + ec.message());
}

}  // namespace

Result Generate(const Options& options) {
  if (options.root.empty()) throw base::Error("no folder for the installation");
  if (options.trees < MinimumTrees()) {
    throw base::Error("the demo needs at least " + std::to_string(MinimumTrees()) +
                      " trees, one for each case it shows");
  }
  Result result;
  // A default-constructed DateTime means no date was given; either way the time of day is dropped.
  result.today =
      options.today == base::DateTime() ? os::LocalNow().DateOnly() : options.today.DateOnly();
  result.login = options.login.empty() ? os::UserName() : options.login;
  if (result.login.empty()) throw base::Error("cannot tell the user's name; give a login");
  // Negative rows mean five per tree, e.g. 300 trees give 1500 rows; zero stays zero.
  const long long rows = options.rows < 0 ? 5 * options.trees : options.rows;

  result.root = fs::absolute(options.root).lexically_normal();
  // A trailing separator leaves an empty file name, e.g. /x/demo/; its parent path /x/demo is the
  // folder itself.
  if (!result.root.has_filename()) result.root = result.root.parent_path();
  result.program_folder = result.root / kProgramFolder;
  result.users_table = result.root / kUsersFolder / "freetables.db";
  result.project_folder = result.root / kProjectFolder;
  result.container = result.project_folder / "dbf" / "kolvani.dbc";
  result.drawing = result.project_folder / kDrawingFolder / kDrawingName;
  if (!options.program.empty()) {
    result.program = result.program_folder / options.program.filename();
  }
  // All outputs are cleared before any folder is made or file written; an empty program path means
  // no copy and is skipped.
  for (const fs::path& file :
       {result.program, result.users_table, result.container, result.drawing}) {
    if (!file.empty()) Clear(file, options.replace);
  }
  for (const fs::path& folder : {result.program_folder, result.users_table.parent_path(),
                                 result.container.parent_path(), result.drawing.parent_path()}) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw base::Error("cannot make the folder " + folder.string() + ": " + ec.message());
  }

  // The town is drawn once, so the same seed and sizes give the same elements in both the
  // container and the drawing.
  Random random(options.seed);
  const Town town = MakeTown(random, options.trees, rows);
  WriteUsers(result.users_table, result.login, result.project_folder);
  const ContainerCounts counts = WriteContainer(result.container, town, options.seed, result.today);
  WriteDrawing(result.drawing, town, result.today);
  if (!result.program.empty()) {
    std::error_code ec;
    fs::copy_file(options.program, result.program, ec);
    if (ec) {
      throw base::Error("cannot copy the program " + options.program.string() + " to " +
                        result.program.string() + ": " + ec.message());
    }
  }

  // Elements on another map count as other trees whatever their kind; on map 1001 the shrub flag
  // picks the counter, incremented through the conditional's reference.
  for (const Element& element : town.elements) {
    if (std::string_view(element.kaart) != kMapNumber) {
      ++result.other_trees;
    } else {
      ++(element.shrub ? result.shrubs : result.trees);
    }
  }
  result.never_inspected = counts.never_inspected;
  result.inspections = counts.inspections;
  result.measures = counts.measures;
  result.entities = static_cast<long long>(town.shapes.size());
  return result;
}

std::string Describe(const Result& r) {
  const auto line = [](std::string_view what, const std::string& text) {
    std::string out = "  " + std::string(what);
    // Labels are padded with spaces to 18 characters, e.g. "  trees" gets eleven, so the texts
    // line up; a longer label would be cut.
    out.resize(18, ' ');
    return out + text + "\n";
  };
  std::string out = "Demo installation in " + r.root.string() + " (today " +
                    base::FormatDate(r.today, "yyyy-mm-dd") + ")\n";
  out += line("program folder",
              r.program_folder.string() + (r.program.empty() ? " (no program copied)" : ""));
  if (!r.program.empty()) out += line("program", r.program.string());
  out += line("users table", r.users_table.string() + " (login '" + r.login + "')");
  out += line("project folder", r.project_folder.string());
  out += line("container", r.container.string());
  out += line("drawing", r.drawing.string() + " (map " + kMapNumber + ", " +
                             std::to_string(r.entities) + " entities)");
  out +=
      line("trees", std::to_string(r.trees) + " on layer " + kTreeLayer + ", block " + kTreeBlock +
                        "; " + std::to_string(r.never_inspected) + " never inspected");
  out += line("inspections",
              std::to_string(r.inspections) + ", measures " + std::to_string(r.measures));
  out += line("shrubs", std::to_string(r.shrubs) + " on layer " + kShrubLayer +
                            ", outside the element filter " + kElementFilter);
  out += line("other map",
              std::to_string(r.other_trees) + " trees of map " + kOtherMapNumber + " (no drawing)");
  out += line("presentation", std::string("layer ") + kPresentationLayer);
  return out;
}

}  // namespace arv::demo
