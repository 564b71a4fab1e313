// The demo installation: a complete installation of any size in one folder,
// made from a seed so the same seed gives the same bytes, for the README's
// demo and for the benchmarks.
//
//   <root>/acad15/vta/                      the program folder
//   <root>/Klvdata/freetables.db            users table "default": login -> project
//   <root>/project/dbf/kolvani.dbc          the project container
//   <root>/project/tekeningen/Centrum.dxf   the map drawing, map number 1001
//
// The container holds the configuration, the districts and neighbourhoods of
// a small town, the urgency list, the species table, the trees of the map
// with their inspections and measures over several years, a share never
// inspected, shrubs outside the element filter and a few trees of a second
// map (1002) whose handles repeat handles of the first. "Today" decides
// which trees were inspected or treated today and which are due when.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "src/base/datetime.h"

namespace arv::demo {

inline constexpr char kProgramFolder[] = "acad15/vta";
inline constexpr char kUsersFolder[] = "Klvdata";
inline constexpr char kProjectFolder[] = "project";
inline constexpr char kDrawingFolder[] = "tekeningen";
inline constexpr char kDrawingName[] = "Centrum.dxf";
inline constexpr char kMapNumber[] = "1001";
inline constexpr char kOtherMapNumber[] = "1002";
inline constexpr char kTreeLayer[] = "Bomen";
inline constexpr char kTreeBlock[] = "BOOM";
inline constexpr char kShrubLayer[] = "Struiken";
inline constexpr char kShrubBlock[] = "STRUIK";
inline constexpr char kPresentationLayer[] = "BoomPresentatie";
inline constexpr char kSpeciesTable[] = "boomsoort";
inline constexpr char kElementFilter[] = "between(code,100,199)";

struct Options {
  std::filesystem::path root;
  std::uint64_t seed = 1;
  // Tree symbols in the drawing; at least MinimumTrees().
  long long trees = 300;
  // Rows of bomen (inspections and measures) of those trees; below zero: five
  // a tree.
  long long rows = -1;
  // Date only; the zero date stands for the current date.
  base::DateTime today;
  // The user of the users table; empty: the operating system's user.
  std::string login;
  // Copied into the program folder when not empty.
  std::filesystem::path program;
  // Replace the files an earlier run made instead of refusing to.
  bool replace = false;
};

// Every tree case the demo shows (inspected today, due in each month, each
// urgency, ...) is one tree of its own, so fewer trees cannot be made.
long long MinimumTrees();

struct Result {
  base::DateTime today;
  std::string login;
  std::filesystem::path root;  // absolute
  std::filesystem::path program_folder;
  std::filesystem::path program;  // the copy, empty when none
  std::filesystem::path users_table;
  std::filesystem::path project_folder;
  std::filesystem::path container;
  std::filesystem::path drawing;
  long long trees = 0;        // on map 1001, each with a symbol
  long long shrubs = 0;       // on map 1001, outside the element filter
  long long other_trees = 0;  // on map 1002, which has no drawing here
  long long never_inspected = 0;
  long long inspections = 0;
  long long measures = 0;
  long long entities = 0;  // model-space entities of the drawing
};

// Raises base::Error for wrong options, existing files (unless replace) and
// failures to write.
Result Generate(const Options& options);

// A few lines for people: where everything is and how much of it.
std::string Describe(const Result& result);

}  // namespace arv::demo
