// The demo installation: every rule of the data and the drawing judged by
// plain SQL and ezdxf for several "todays", the same bytes from the same
// seed, the command line, and the system's own start-up on the result.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/dxf/dxf_cad.h"
#include "platform/settings/settings_file.h"
#include "platform/sqlite/record_sources.h"
#include "src/automation/server.h"
#include "tests/doubles/fixed_process.h"
#include "tests/doubles/scripted_ui.h"
#include "tests/platform/sqlite/fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/demo/demo.h"

namespace arv::demo {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

struct Outcome {
  int status = 0;
  std::string output;
};

// A command's exit status and its standard output and error together.
Outcome RunCommand(const std::string& command) {
  // The command runs through the shell, so every path or value with spaces must already be wrapped
  // by Quoted; the appended 2>&1 sends error messages into the same pipe, which is why tests can
  // search output for the tools' complaints.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  Outcome run;
  std::array<char, 65536> buffer{};
  // Reads in 64 KiB chunks until fread returns zero, so output of any length is kept whole; a
  // short read only ends the loop when nothing more comes.
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    run.output.append(buffer.data(), n);
  }
  const int status = ::pclose(pipe);
  // A command stopped by a signal gets status -1, which no test expects, so such a run fails the
  // status checks instead of passing as exit code 0.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The text must hold no single quote of its own, since nothing inside is escaped; with that, the
// shell keeps it as one word.
std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// Runs the Python judge from the source tree on the generated root and parses its output as JSON;
// because standard error is merged in, anything the script prints besides the JSON document would
// make the parse throw.
nlohmann::json Judge(const fs::path& root, const std::string& today, const std::string& login) {
  const char* source = std::getenv("ARV_SOURCE_DIR");
  if (source == nullptr) throw std::runtime_error("ARV_SOURCE_DIR is not set");
  // Debian's own python3, which has ezdxf; not whatever python3 is first on PATH.
  const Outcome run = RunCommand("/usr/bin/python3 " +
                                 Quoted(std::string(source) + "/tests/tools/demo/demo_judge.py") +
                                 " " + Quoted(root.string()) + " " + today + " " + Quoted(login));
  // On a non-zero exit the whole output goes into the exception, so a failing judge shows its own
  // messages in the test log.
  if (run.status != 0) throw std::runtime_error("the judge failed:\n" + run.output);
  return nlohmann::json::parse(run.output);
}

// ARVDEMO_PROGRAM is the path of the built demo tool, given as a macro; arguments arrive as one
// string whose paths are already quoted.
Outcome Arvdemo(const std::string& arguments) {
  return RunCommand(std::string(ARVDEMO_PROGRAM) + " " + arguments);
}

// Binary mode keeps the bytes exactly as written, so two files compare equal only when their
// contents are identical.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

base::DateTime Day(int year, int month, int day) {
  return base::DateTime::FromParts(year, month, day);
}

// For each of four days a fresh installation is generated with a seed taken from the day, and the
// judge's report is compared with both the rules and the summary Generate returns.
TEST(DemoInstallation, KeepsEveryRuleAndShowsEveryCaseWhateverTheDay) {
  // Ordinary days, the last and first of a year, a leap day.
  const base::DateTime todays[] = {Day(2025, 3, 14), Day(2024, 12, 31), Day(2025, 1, 1),
                                   Day(2024, 2, 29)};
  // The judge must count each of these names at least once: ten fixed cases plus 5, 12, 4 and 4
  // generated ones, 35 in all.
  std::vector<std::string> expected_cases = {
      "never inspected", "inspected today", "measure today", "latest row an earlier measure",
      "due today",       "length 0",        "unit 0",        "overdue from an earlier year",
      "shrub",           "other map"};
  for (int i = 1; i <= 5; ++i) expected_cases.push_back("due this year, unit " + std::to_string(i));
  for (int i = 1; i <= 12; ++i) expected_cases.push_back("due in month " + std::to_string(i));
  for (int i = 1; i <= 4; ++i) expected_cases.push_back("due in year +" + std::to_string(i));
  for (int i = 2; i <= 5; ++i) expected_cases.push_back("urgency " + std::to_string(i));

  for (const base::DateTime& today : todays) {
    const std::string day = base::FormatDate(today, "yyyy-mm-dd");
    SCOPED_TRACE(day);
    // A new folder per day, so no file from an earlier iteration can satisfy a later check.
    TempFolder folder;
    Options options;
    options.root = folder / "demo";
    // Each day gives its own seed, so the four runs build different towns, and a failure can be
    // repeated from the day shown by SCOPED_TRACE.
    options.seed = static_cast<std::uint64_t>(today.Days());
    options.trees = MinimumTrees() + 26;
    options.rows = 333;
    options.today = today;
    options.login = "jan";
    const Result result = Generate(options);
    const nlohmann::json judged = Judge(options.root, day, "jan");

    // The judge's audit must report no errors and no repairs, and the drawing must carry the
    // version string AC1015.
    EXPECT_EQ(judged["audit"]["errors"], nlohmann::json::array());
    EXPECT_EQ(judged["audit"]["fixes"], nlohmann::json::array());
    EXPECT_EQ(judged["audit"]["version"], "AC1015");
    // Each rule under "broken" maps to a list of offending examples; every list must be empty, and
    // the rule's name is printed beside any that is not.
    for (const auto& [rule, examples] : judged["broken"].items()) {
      EXPECT_EQ(examples, nlohmann::json::array()) << rule;
    }
    const nlohmann::json& cases = judged["cases"];
    for (const std::string& name : expected_cases) {
      // value(name, 0) gives 0 for a case the judge never reported, so a missing key fails just
      // like a count of zero.
      EXPECT_GE(cases.value(name, 0), 1) << name;
    }

    // The counts asked for and the summary's.
    EXPECT_EQ(cases["tree"], options.trees);
    EXPECT_EQ(result.trees, options.trees);
    // Defaults of 0 cover a report where one row type is absent; inspection rows plus measure rows
    // must add up to the 333 asked for.
    EXPECT_EQ(judged["rows"].value("C", 0) + judged["rows"].value("M", 0), options.rows);
    EXPECT_EQ(judged["rows"]["C"], result.inspections);
    EXPECT_EQ(judged["rows"]["M"], result.measures);
    EXPECT_EQ(cases["never inspected"], result.never_inspected);
    EXPECT_EQ(cases["shrub"], result.shrubs);
    EXPECT_EQ(cases["other map"], result.other_trees);
    // The judge's count of other-map handles found in this drawing must equal the number of
    // other-map trees the generator reports.
    EXPECT_EQ(judged["other_map_handles_on_this_map"], result.other_trees);
    EXPECT_EQ(judged["entities"], result.entities);

    // The configuration the start-up reads, and what the drawing holds of it.
    const nlohmann::json& config = judged["config"];
    EXPECT_EQ(config["kaart"], kMapNumber);
    EXPECT_EQ(config["drawing"], kDrawingName);
    EXPECT_EQ(config["tree"], nlohmann::json::array({kTreeLayer, kTreeBlock}));
    EXPECT_EQ(config["presentation"], nlohmann::json::array({kPresentationLayer}));
    EXPECT_EQ(config["soort"], kSpeciesTable);
    EXPECT_EQ(judged["blocks"], nlohmann::json::array({kTreeBlock, kShrubBlock}));
    // Exactly one district has no neighbourhoods, as the district list in data.cpp has one with an
    // empty list.
    EXPECT_EQ(judged["districts without neighbourhoods"].size(), 1u);
    // Species descriptions with an apostrophe, such as the cultivar names in data.cpp, must reach
    // the container intact.
    EXPECT_GT(judged["species with an apostrophe"], 0);
  }
}

TEST(DemoInstallation, TheSameSeedGivesTheSameBytes) {
  TempFolder folder;
  // A stub program passed with --program; the tool is expected to copy it unchanged into the
  // installation.
  const fs::path program = folder / "arvelon";
  std::ofstream(program) << "#!/bin/sh\n";
  // Everything except root and seed is fixed, so differences between runs can come only from those
  // two.
  const std::string common = " --trees 50 --rows 260 --today 2025-03-14 --login jan";
  const auto root = [&](const std::string& name) { return (folder / name).string(); };
  // The three files compared are, by index: 0 the free-table store, 1 the container, 2 the
  // drawing.
  const auto files = [](const fs::path& made_in) {
    return std::vector<std::string>{ReadBytes(made_in / "Klvdata/freetables.db"),
                                    ReadBytes(made_in / "project/dbf/kolvani.dbc"),
                                    ReadBytes(made_in / "project/tekeningen/Centrum.dxf")};
  };

  const Outcome first = Arvdemo("--root " + Quoted(root("a")) + " --seed 5" + common +
                                " --program " + Quoted(program.string()));
  ASSERT_EQ(first.status, 0) << first.output;
  // The tool's summary names the drawing's full path followed by its map number.
  EXPECT_NE(first.output.find(root("a") + "/project/tekeningen/Centrum.dxf (map 1001"),
            std::string::npos)
      << first.output;
  EXPECT_EQ(ReadBytes(folder / "a/acad15/vta/arvelon"), "#!/bin/sh\n");
  const std::vector<std::string> made = files(folder / "a");

  // Made again in the same place: refused, then replaced.
  const Outcome refused = Arvdemo("--root " + Quoted(root("a")) + " --seed 5" + common);
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("already exists; --replace makes it again"), std::string::npos)
      << refused.output;
  EXPECT_EQ(files(folder / "a"), made);
  const Outcome again = Arvdemo("--root " + Quoted(root("a")) + " --seed 5 --replace" + common);
  ASSERT_EQ(again.status, 0) << again.output;
  // With --replace the remade files equal the first ones exactly, so the output depends only on
  // the arguments and the seed.
  EXPECT_EQ(files(folder / "a"), made);

  // Elsewhere the container and the drawing are the same; the users table
  // names the other folder.
  ASSERT_EQ(Arvdemo("--root " + Quoted(root("b")) + " --seed 5" + common).status, 0);
  const std::vector<std::string> elsewhere = files(folder / "b");
  EXPECT_EQ(elsewhere[1], made[1]);
  EXPECT_EQ(elsewhere[2], made[2]);

  // Another seed must change both the container and the drawing.
  ASSERT_EQ(Arvdemo("--root " + Quoted(root("c")) + " --seed 6" + common).status, 0);
  const std::vector<std::string> other_seed = files(folder / "c");
  EXPECT_NE(other_seed[1], made[1]);
  EXPECT_NE(other_seed[2], made[2]);
}

TEST(DemoInstallation, RefusesWrongArguments) {
  TempFolder folder;
  const std::string root = " --root " + Quoted((folder / "demo").string());
  // Each wrong argument must give status 2 and a line starting "arvdemo: "; 33 trees sits just
  // below the bound the message states.
  const std::pair<std::string, std::string> cases[] = {
      {"", "--root is missing"},
      {root + " --trees 33", "--trees takes a number of at least 34"},
      {root + " --trees many", "--trees takes a number of at least 34"},
      {root + " --today 2025-02-30", "--today takes a date YYYY-MM-DD"},
      {root + " --today 14-03-2025", "--today takes a date YYYY-MM-DD"},
      {root + " --seed", "--seed needs a value"},
      {root + " --colour red", "unknown option --colour"},
  };
  for (const auto& [arguments, message] : cases) {
    const Outcome run = Arvdemo(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_NE(run.output.find("arvdemo: " + message + "\n"), std::string::npos) << arguments << "\n"
                                                                                << run.output;
  }
  // None of the refused runs may create the root, so arguments are checked before anything is
  // written.
  EXPECT_FALSE(fs::exists(folder / "demo"));

  // Arguments that parse but cannot be satisfied fail with status 1, not 2: 10 rows are too few
  // for 40 trees.
  const Outcome too_few = Arvdemo(root + " --trees 40 --rows 10");
  EXPECT_EQ(too_few.status, 1);
  EXPECT_NE(too_few.output.find("too few rows of bomen (10) for 40 trees"), std::string::npos)
      << too_few.output;
}

// Generates the smallest town and starts the system on its drawing through test doubles, checking
// that the start-up reads the configuration the generator wrote.
TEST(DemoInstallation, TheSystemOpensATreeOfIt) {
  TempFolder folder;
  Options options;
  options.root = folder / "demo";
  options.trees = MinimumTrees();
  options.today = Day(2025, 3, 14);
  options.login = "jan";
  const Result result = Generate(options);

  sqlite::testing::RawDb container(result.container.string());
  // A shrub handle (code 50) and the tree with the highest volgnr among codes 100 to 199, both on
  // map 1001.
  const std::string shrub =
      container.Text("select handle from elem where code = 50 and kaart = '1001'");
  const std::string tree = container.Text(
      "select handle from elem where code between 100 and 199 and kaart = '1001' "
      "order by volgnr desc");

  dxf::DxfCad cad(result.drawing);
  cad.SetLoginName("jan");
  // The previous selection holds the shrub first; SelHandle must still become the tree, so the
  // start-up has to pass over the shrub.
  cad.SetPreviousSelection({shrub, tree});
  settings::SettingsFile settings(folder / "settings.ini");
  // ColorGezond is set to 7 in the settings file and must show up in the state; ColorAccentueer is
  // not set and is expected to be 4.
  settings.SaveSetting("AcadArvelon", "Settings", "ColorGezond", "7");
  doubles::ScriptedUi ui;
  doubles::FixedProcess process;
  process.program_folder = result.program_folder.string();
  sqlite::RecordSources records(base::Locale::Dutch());
  automation::Server server(
      automation::ServerSeams{cad, settings, ui, process, records, base::Locale::Dutch()});

  server.StartArvelon("BoomEigenschappen");
  // No dialogue may be shown; if one is, its first text is printed.
  EXPECT_TRUE(ui.Dialogue().empty()) << ui.Dialogue().front();
  EXPECT_TRUE(server.frmArvelon().Visible());
  EXPECT_FALSE(server.frmArvelon().txtSoort.Text().empty());
  // The start-up must not have ended the process.
  EXPECT_EQ(process.ended, 0);
  const startup::RunState& state = server.State();
  EXPECT_EQ(state.Kaart, kMapNumber);
  EXPECT_EQ(state.BoomLayer, kTreeLayer);
  EXPECT_EQ(state.BoomBlock, kTreeBlock);
  EXPECT_EQ(state.PresLayer, kPresentationLayer);
  EXPECT_EQ(state.SoortField, kSpeciesTable);
  EXPECT_EQ(state.ElemFilter, kElementFilter);
  EXPECT_EQ(state.colors.ColorGezond, 7);
  EXPECT_EQ(state.colors.ColorAccentueer, 4);
  EXPECT_EQ(state.SelHandle, tree);
}

}  // namespace
}  // namespace arv::demo
