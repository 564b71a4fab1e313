// The arvelon program as another program runs it: a real installation, a DXF
// drawing made by ezdxf, scripts on standard input, the transcript on
// standard output, the exit status; the container read back with plain SQL
// and the drawing judged by ezdxf.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/automation/installation.h"
#include "tests/platform/dxf/judge.h"
#include "tests/platform/sqlite/fixture.h"
#include "tests/support/child_process.h"

namespace arv::app {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Splits on '\n' only, so a '\r' stays in its line, and a trailing newline adds no empty last
// line. Traced, "a\nb\n" gives {"a","b"}: end=1 yields "a" and start=2, end=3 yields "b" and
// start=4 equals the size, so the loop stops. "a\n\nb" gives {"a","","b"}, and "" gives no lines
// at all.
Strings SplitLines(const std::string& text) {
  Strings lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The program under test: the Linux arvelon, or, when the Windows build's
// tests run these sessions, arvelon.exe under Wine (ARV_WINE_ARVELON) with
// the deliverable ARV_WINE_SERVER installed and registered in the
// installation's program folder, where COM starts it. The sessions are the
// same; where the two differ, the test says why.
struct UnderTest {
  // Only wine_arvelon decides the mode; wine_server is read only when Wine() is true.
  std::string wine_arvelon, wine_server;
  bool Wine() const { return !wine_arvelon.empty(); }
};

// An unset variable leaves its field empty, which selects the Linux program.
UnderTest FromEnvironment() {
  UnderTest under;
  if (const char* arvelon = std::getenv("ARV_WINE_ARVELON")) under.wine_arvelon = arvelon;
  if (const char* server = std::getenv("ARV_WINE_SERVER")) under.wine_server = server;
  return under;
}

constexpr char kWine[] = "/usr/bin/wine";

class ProgramTest : public testing::Test {
 protected:
  // Under Wine the server is copied into the program folder and registered there before any
  // session runs. A non-zero status from /RegServer throws, so the test fails in setup instead of
  // running against an unregistered server. The drawing is made before ZuidTrees is given its tree
  // handles, and every test reads those handles through Tree().
  ProgramTest() {
    if (under_.Wine()) {
      server_ = fs::path(install_.ProgramFolder()) / fs::path(under_.wine_server).filename();
      fs::copy_file(under_.wine_server, server_);
      if (Wine({server_.string(), "/RegServer"}) != 0) {
        throw std::runtime_error("cannot register " + server_.string());
      }
      // The server reads the project's folder as a Windows path.
      install_.Users("update \"default\" set bestand = '" + Native(install_.ProjectFolder()) + "'");
    } else {
      // The program finds its installation from its own folder.
      program_ = fs::path(install_.ProgramFolder()) / "arvelon";
      // copy_file with default options fails if the target already exists, so each fixture needs
      // its own fresh installation folder.
      fs::copy_file(ARV_PROGRAM, program_);
    }
    drawing_ = install_.Root() / "Zuid.dxf";
    made_ = dxf::testing::MakeDrawing(drawing_, "R2018");
    install_.ZuidTrees(made_["trees"].get<std::vector<std::string>>());
  }
  // The status of /UnregServer is ignored, because a destructor has no way to fail the test.
  ~ProgramTest() override {
    if (under_.Wine()) Wine({server_.string(), "/UnregServer"});
  }

  // The tests use indices 0 to 2. Tree(0) is the tree stored with volgnr and code 201, and Tree(2)
  // is the one with volgnr 203.
  std::string Tree(int i) const { return made_["trees"][i].get<std::string>(); }

  // A path as the program under test names it.
  std::string Native(const fs::path& path) const {
    // Wine's Z: drive maps the Linux root, so "/tmp/i/Zuid.dxf" becomes "Z:\tmp\i\Zuid.dxf". On
    // Linux the path is returned unchanged.
    if (!under_.Wine()) return path.string();
    std::string windows = "Z:" + path.string();
    for (char& c : windows) c = c == '/' ? '\\' : c;
    return windows;
  }

  // The program and these arguments.
  Strings Command(const Strings& args) const {
    // Under Wine the executable's Linux path is handed to wine, and only the arguments after it
    // are translated by Native.
    Strings command = under_.Wine() ? Strings{kWine, under_.wine_arvelon} : Strings{program_.string()};
    command.insert(command.end(), args.begin(), args.end());
    return command;
  }

  // Used only for registering and unregistering the server; the child's output is collected and
  // discarded, and only its exit status is returned.
  static int Wine(const Strings& args) {
    Strings command{kWine};
    command.insert(command.end(), args.begin(), args.end());
    test_support::ChildProcess child(command);
    std::string out, err;
    return child.Finish(out, err);
  }

  // These are the usual session arguments. --now pins the clock to 2024-03-09 10:00:00, which the
  // en-US dump shows as "3/9/2024 10:00:00 AM", and "--script -" reads the script from standard
  // input. Extra arguments come last, so a mode such as AlleBomen, or a repeated option like the
  // calendar test's --now, follows the fixed ones.
  Strings Args(const Strings& extra) const {
    Strings args = Command({"--drawing", Native(drawing_), "--login", "jan", "--settings",
                            Native(install_.Root() / "settings.ini"), "--now",
                            "2024-03-09 10:00:00", "--script", "-"});
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // Runs a whole script: the exit status, the transcript lines and errors.
  int Run(const std::string& script, const Strings& extra = {}) {
    return RunArgs(Args(extra), script);
  }
  // The whole script is written before the output is read. transcript_ is replaced on every run,
  // so each assertion sees only the latest session.
  int RunArgs(const Strings& args, const std::string& script) {
    test_support::ChildProcess child(args);
    child.Write(script);
    std::string out;
    const int status = child.Finish(out, errors_);
    transcript_ = SplitLines(out);
    return status;
  }

  // Members are initialised in declaration order, so under_ is ready before install_ and before
  // the constructor body uses both.
  const UnderTest under_ = FromEnvironment();
  fixtures::Installation install_;
  fs::path program_, server_, drawing_;
  nlohmann::json made_;
  Strings transcript_;
  std::string errors_;
};

// With no kaart rows the start-up fails. The server reports the lowercased drawing name, ends, and
// ignores the rest of the script, yet the exit status is still 0.
TEST_F(ProgramTest, AStartUpFailureEndsTheServer) {
  install_.Project("delete from kaart");
  EXPECT_EQ(Run("select " + Tree(0) + "\ncall BoomEigenschappen\ndump frmArvelon\n"), 0);
  EXPECT_EQ(transcript_, (Strings{"message: geen kaarten gevonden voor 'zuid.dxf'", "ended"}))
      << errors_;
}

TEST_F(ProgramTest, APropertiesSessionAndASecondCallWhileTheDialogIsOpen) {
  const std::string script =
      "call BoomEigenschappen\n"
      "set frmArvelon.txtLocatie Bij de \\ brug\n"
      "dump frmArvelon\n"
      "select " +
      Tree(1) +
      "\n"
      "call BoomControleBeheer\n"
      "dump frmArvelon\n";
  // --select preselects Tree(0), so the first call opens on tree 201 without a select line. The
  // script's backslash reaches the dialog and the dump unchanged.
  ASSERT_EQ(Run(script, {"--select", Tree(0), "--locale", "en-US"}), 0) << errors_;
  ASSERT_EQ(transcript_.size(), 2u) << errors_;
  // substr(7) drops the "state: " prefix, which is seven characters long.
  const auto first = nlohmann::json::parse(transcript_[0].substr(7));
  EXPECT_EQ(first["caption"], "Boom Eigenschappen");
  EXPECT_EQ(first["controls"]["txtLocatie"]["text"], "Bij de \\ brug");
  EXPECT_EQ(first["controls"]["txtCode"]["text"], "201");
  const auto second = nlohmann::json::parse(transcript_[1].substr(7));
  // The second call, made while the properties dialog is still open, switches the same form to the
  // inspection view of Tree(1).
  EXPECT_EQ(second["caption"], "Boom Controle");
  EXPECT_EQ(second["controls"]["txtLocatie"]["text"], "Boom 1");
  EXPECT_EQ(second["controls"]["txtInspectieDatum"]["text"], "3/9/2024 10:00:00 AM");

  // The start-up opened the presentation layer; the saved drawing is sound.
  const nlohmann::json seen = dxf::testing::Dump(drawing_);
  EXPECT_EQ(seen["errors"], nlohmann::json::array());
  EXPECT_TRUE(seen["layers"].contains("PRES"));
}

TEST_F(ProgramTest, AnInspectionAMeasureAndAPropertiesEditAreStored) {
  const std::string script = "select " + Tree(0) +
                             "\n"
                             "call BoomControleBeheer\n"
                             "pick frmArvelon.cboInspectieControleur 0\n"
                             "pick frmArvelon.cboInspectieOrganisatie 1\n"
                             "pick frmArvelon.cboUrgentie 1\n"
                             "set frmArvelon.txtOorzaak Holte in de stam\n"
                             "click frmArvelon.cmdOK\n"
                             "call MaatregelenToevoegen\n"
                             "pick frmArvelon.cboMaatregelControleur 2\n"
                             "pick frmArvelon.cboMaatregelOrganisatie 0\n"
                             "set frmArvelon.txtMaatregel Kroon gesnoeid\n"
                             // Not the inspection's moment: the clock stands still here.
                             "set frmArvelon.txtMaatregelDatum 9-3-2024 10:05:00\n"
                             "click frmArvelon.cmdOK\n"
                             "call BoomEigenschappen\n"
                             "set frmArvelon.txtJaar 1991\n"
                             "click frmArvelon.cmdOK\n"
                             "dump frmArvelon\n";
  // The script queues no answer, so the run can only succeed if neither call asks a question.
  ASSERT_EQ(Run(script), 0) << errors_;
  ASSERT_EQ(transcript_.size(), 1u) << transcript_[0];
  // The last OK closes the form, so the final dump reports it as hidden.
  EXPECT_EQ(nlohmann::json::parse(transcript_[0].substr(7))["visible"], false);

  sqlite::testing::RawDb db(install_.Container().string());
  // trim strips the padding of the stored columns. Pick index 0 on the inspector list stores Jan,
  // index 1 on the organisation list stores Aannemer, and urgency pick 1 is stored as 2.
  EXPECT_EQ(db.Text("select type || '|' || trim(controleur) || '|' || trim(ctype) || '|' || "
                    "trim(oorzaak) || '|' || urgentie from bomen where code = 201 and type = 'C'"),
            "C|Jan|Aannemer|Holte in de stam|2");
  EXPECT_EQ(db.Text("select trim(maatr) || '|' || trim(controleur) from bomen "
                    "where code = 201 and type = 'M'"),
            "Kroon gesnoeid|Klaas");
  // Exactly one inspection row and one measure row exist, so the properties edit adds no row to
  // bomen.
  EXPECT_EQ(db.Text("select count(*) from bomen where code = 201"), "2");
  // laststatus takes the measure's typed moment of 10:05, not the pinned --now of 10:00, while
  // jaar carries the properties edit.
  EXPECT_EQ(db.Text("select jaar || '|' || laststatus from elem where volgnr = 201"),
            "1991|2024-03-09 10:05:00");
}

TEST_F(ProgramTest, APresentationDrawsColouredCopiesAndItsPicture) {
  const fs::path png = install_.Root() / "kaart.png";
  const std::string script =
      "color frmBoomColors.colAccentueer 5\n"
      "click frmBoomColors.cmdOK\n";
  // The picture is the Linux program's own; the Windows build makes none.
  const Strings picture = under_.Wine() ? Strings{} : Strings{"--picture", png.string()};
  Strings extra = picture;
  extra.push_back("AlleBomen");
  ASSERT_EQ(Run(script, extra), 0) << errors_;
  // The transcript escapes the prompt's line break, so "\n" appears as the two characters
  // backslash and n.
  EXPECT_EQ(transcript_, Strings{"prompt: Klaar!\\n"}) << errors_;
  EXPECT_EQ(fs::exists(png), !under_.Wine());

  const nlohmann::json seen = dxf::testing::Dump(drawing_);
  EXPECT_EQ(seen["errors"], nlohmann::json::array());
  // The "raw" part of the dump is expected to report no dangling entries after the save.
  EXPECT_EQ(seen["raw"]["dangling"], nlohmann::json::array());
  int copies = 0;
  for (const auto& [handle, e] : seen["entities"].items()) {
    // The dump gives layer names with quotes around them, so the comparison is with "'PRES'", not
    // "PRES".
    if (e["_type"] == "INSERT" && e["layer"] == "'PRES'") {
      ++copies;
      EXPECT_EQ(e["color"], "5") << handle;
    }
  }
  // Three accent-coloured copies are expected on the presentation layer.
  EXPECT_EQ(copies, 3);
  // The colour is the user's from now on.
  EXPECT_NE(dxf::testing::ReadBytes(install_.Root() / "settings.ini").find("ColorAccentueer=5"),
            std::string::npos);
}

TEST_F(ProgramTest, ASessionDrivenLineByLine) {
  // The child stays alive between writes, and ReadLine waits for a single line. This lets the test
  // act between two commands of one running session.
  test_support::ChildProcess child(Args({}));
  std::string line;
  child.Write("select " + Tree(2) + "\ncall BoomEigenschappen\ndump frmArvelon\n");
  ASSERT_TRUE(child.ReadLine(line));
  ASSERT_TRUE(line.starts_with("state: ")) << line;
  EXPECT_EQ(nlohmann::json::parse(line.substr(7))["controls"]["txtLocatie"]["text"], "Boom 2");

  // Another program changes the tree while the session waits for its next line.
  install_.Project("update elem set locatieoms = 'Gewijzigd' where volgnr = 203");
  child.Write("call BoomEigenschappen\ndump frmArvelon\n");
  ASSERT_TRUE(child.ReadLine(line));
  // The second call reads the tree again, so a change made by another program between calls shows
  // up in the dialog.
  EXPECT_EQ(nlohmann::json::parse(line.substr(7))["controls"]["txtLocatie"]["text"], "Gewijzigd");
  // Picking another district refills the neighbourhoods from the container.
  const nlohmann::json dialog = nlohmann::json::parse(line.substr(7));
  // Each item is a [name, id] pair, so the loop compares only the name, and Noord's position is
  // looked up instead of assumed.
  const nlohmann::json& districts = dialog["controls"]["cboWijk"]["items"];
  int noord = -1;
  for (std::size_t i = 0; i < districts.size(); ++i) {
    if (districts[i][0] == "Noord") noord = static_cast<int>(i);
  }
  ASSERT_GE(noord, 0) << districts;
  child.Write("pick frmArvelon.cboWijk " + std::to_string(noord) + "\ndump frmArvelon\n");
  ASSERT_TRUE(child.ReadLine(line));
  // Only the neighbourhood Park, with id 21, belongs to Noord in the container.
  EXPECT_EQ(nlohmann::json::parse(line.substr(7))["controls"]["cboBuurt"]["items"],
            nlohmann::json::parse(R"([["Park", 21]])"));
  std::string out, err;
  EXPECT_EQ(child.Finish(out, err), 0) << err;
}

TEST_F(ProgramTest, BadArgumentsAndBadLinesLeaveTheDrawingAsItWas) {
  const std::string before = dxf::testing::ReadBytes(drawing_);
  fs::path text = install_.Root() / "kaart.dxf";
  // A file with a .dxf name whose content is not a drawing.
  std::ofstream(text) << "dit is geen tekening\n";
  const fs::path damaged = install_.Root() / "kapot.ini";
  std::ofstream(damaged) << "[AcadArvelon/Settings]\nColorGezond\n";
  struct Case {
    const char* name;
    Strings args;  // empty: the usual ones
    std::string script;
    int status;
    const char* says;
  };
  // Problems with arguments or at start-up exit with 2, while a refused script line exits with 1.
  // The same empty handle therefore gives 1 in a script and 2 on the command line. "no value" uses
  // Command, so --drawing is the last argument.
  const Case cases[] = {
      {"unknown option", Args({"--bogus"}), "", 2, "unknown option --bogus"},
      {"unknown locale", Args({"--locale", "de-DE"}), "", 2, "--locale takes nl-NL or en-US"},
      {"bad moment", Args({"--now", "2024-13-01 10:00:00"}), "", 2, "--now"},
      {"two modes", Args({"AlleBomen", "DateYear1"}), "", 2, "more than one MODE"},
      {"no value", Command({"--drawing"}), "", 2, "--drawing needs a value"},
      {"missing drawing",
       Command({"--drawing", Native("/nonexistent/x.dxf"), "--script", "-"}),
       "",
       2,
       "x.dxf"},
      {"not a drawing", Command({"--drawing", Native(text), "--script", "-"}), "", 2, "kaart.dxf"},
      {"damaged settings", Args({"--settings", Native(damaged)}), "", 2, "kapot.ini line 2"},
      {"script is a folder",
       Command({"--drawing", Native(drawing_), "--script", Native(install_.Root())}),
       "",
       2,
       "is a folder"},
      {"unknown verb", {}, "jump\ncall AlleBomen\n", 1, "script line 1: unknown script line"},
      {"unknown form", {}, "dump frmNergens\n", 1, "form 'frmNergens' does not exist"},
      {"bad selection", {}, "select 1,,2\n", 1, "an empty handle"},
      {"bad selection on the command line", Args({"--select", "1,,2"}), "", 2, "an empty handle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty args field stands for the usual Args({}), as the Case comment says.
    const int status = RunArgs(c.args.empty() ? Args({}) : c.args, c.script);
    EXPECT_EQ(status, c.status) << errors_;
    EXPECT_NE(errors_.find(c.says), std::string::npos) << errors_;
    // Every case, whichever way it fails, must leave the drawing byte for byte as it was.
    EXPECT_EQ(dxf::testing::ReadBytes(drawing_), before);
  }
}

// Without --drawing, every call prints the add-on's ActiveX error and the script still exits with
// 0. Standard error additionally explains the absence and names the option.
TEST_F(ProgramTest, AScriptWithoutADrawingGetsTheAddOnsErrorAndIsToldWhatIsMissing) {
  const Strings args = Command({"--settings", Native(install_.Root() / "settings.ini"), "--script", "-"});
  EXPECT_EQ(RunArgs(args, "call BoomEigenschappen\ncall AlleBomen\n"), 0) << errors_;
  EXPECT_EQ(transcript_, (Strings{"error: ActiveX component can't create object",
                                  "error: ActiveX component can't create object"}));
  EXPECT_NE(errors_.find("no drawing"), std::string::npos) << errors_;
  EXPECT_NE(errors_.find("--drawing"), std::string::npos) << errors_;
}

TEST_F(ProgramTest, ANulInAScriptLineIsRefusedAndNothingOfItIsStored) {
  const std::string script = "select " + Tree(0) +
                             "\n"
                             "call BoomEigenschappen\n"
                             "set frmArvelon.txtLocatie Bij de" +
                             std::string(1, '\0') +
                             "brug\n"
                             "click frmArvelon.cmdOK\n";
  EXPECT_EQ(Run(script), 1);
  EXPECT_NE(errors_.find("script line 3: a NUL character"), std::string::npos) << errors_;
  sqlite::testing::RawDb db(install_.Container().string());
  EXPECT_EQ(db.Text("select locatieoms from elem where volgnr = 201"), "Boom 0");
}

TEST_F(ProgramTest, AStoredColourThatIsNoColourIndexIsReadAsItsDefault) {
  const fs::path settings = install_.Root() / "settings.ini";
  // 99999 is not a colour index, so the program falls back to the default, 4.
  std::ofstream(settings) << "[AcadArvelon/Settings]\nColorAccentueer=99999\n";
  ASSERT_EQ(Run("dump frmBoomColors\nclick frmBoomColors.cmdOK\n", {"AlleBomen"}), 0) << errors_;
  ASSERT_EQ(transcript_.size(), 2u) << errors_;
  const auto dialog = nlohmann::json::parse(transcript_[0].substr(7));
  EXPECT_EQ(dialog["controls"]["colAccentueer"]["value"], 4);
  EXPECT_EQ(transcript_[1], "prompt: Klaar!\\n");
  const nlohmann::json seen = dxf::testing::Dump(drawing_);
  int copies = 0;
  for (const auto& [handle, e] : seen["entities"].items()) {
    // Entities that are not INSERTs on PRES are skipped, so only the presentation copies are
    // counted.
    if (e["_type"] != "INSERT" || e["layer"] != "'PRES'") continue;
    ++copies;
    EXPECT_EQ(e["color"], "4") << handle;
  }
  EXPECT_EQ(copies, 3);
  // Confirmed, the default is what is stored from now on.
  EXPECT_NE(dxf::testing::ReadBytes(settings).find("ColorAccentueer=4"), std::string::npos);
}

TEST_F(ProgramTest, AnInspectionOnTheCalendarsLastDayLeavesTheTreeEditable) {
  const std::string inspect = "select " + Tree(0) +
                              "\n"
                              "call BoomControleBeheer\n"
                              "pick frmArvelon.cboInspectieControleur 0\n"
                              "pick frmArvelon.cboInspectieOrganisatie 1\n"
                              "pick frmArvelon.cboUrgentie 1\n"
                              "click frmArvelon.cmdOK\n";
  // The inspection is dated the calendar's last day. The transcript stays empty, so no question or
  // message is raised.
  ASSERT_EQ(Run(inspect, {"--now", "9999-12-31 10:00:00"}), 0) << errors_;
  ASSERT_TRUE(transcript_.empty()) << transcript_[0];

  // Its next inspection would lie beyond the calendar: none is planned, so
  // no question, and the dialog opens.
  const std::string again = "select " + Tree(0) +
                            "\n"
                            "call BoomControleBeheer\n"
                            "dump frmArvelon\n"
                            "call BoomEigenschappen\n"
                            "dump frmArvelon\n";
  // This run uses the usual --now of 2024-03-09. Both calls must open visible dialogs without
  // asking a question, since none is queued.
  ASSERT_EQ(Run(again), 0) << errors_;
  ASSERT_EQ(transcript_.size(), 2u) << transcript_[0];
  for (const std::string& line : transcript_) {
    ASSERT_TRUE(line.starts_with("state: ")) << line;
    EXPECT_EQ(nlohmann::json::parse(line.substr(7))["visible"], true);
  }
}

TEST_F(ProgramTest, WithoutAScriptTheMapWindowHoldsTheDrawing) {
  // GTEST_SKIP returns from the test body, so nothing after it runs under Wine.
  if (under_.Wine()) GTEST_SKIP() << "the map window is the Linux program's; arvelon.exe runs scripts";
  const std::string before = dxf::testing::ReadBytes(drawing_);
  const Strings args{program_.string(),
                     "--drawing",
                     drawing_.string(),
                     "--settings",
                     (install_.Root() / "settings.ini").string(),
                     "OnAcadLoad"};
  // The map window holds the drawing until the user closes it.
  {
    test_support::ChildProcess window(args);
    // The lock file sits next to the drawing with ".lock" appended to its full name.
    const fs::path lock = drawing_.string() + ".lock";
    // The test polls up to 100 times at 50 ms, waiting at most 5 s for the window to take the
    // lock. It then waits another 300 ms and checks that the window has not quit on its own.
    for (int i = 0; i < 100 && !fs::exists(lock); ++i) ::usleep(50'000);
    EXPECT_TRUE(fs::exists(lock));
    ::usleep(300'000);
    EXPECT_TRUE(window.Running());
  }
  // Holding the drawing, and whatever ended the window when the child object left scope, must not
  // rewrite the file.
  EXPECT_EQ(dxf::testing::ReadBytes(drawing_), before);

  // Windows need a display, or a platform named in the environment.
  std::vector<std::pair<std::string, std::string>> saved;
  // Only the variables that were set are saved, and these are restored after the run. Variables
  // that were unset before stay unset.
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    ::unsetenv(name);
  }
  const int status = RunArgs(args, "");
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
  EXPECT_EQ(status, 2);
  EXPECT_NE(errors_.find("no display"), std::string::npos) << errors_;
  EXPECT_EQ(dxf::testing::ReadBytes(drawing_), before);
}

TEST_F(ProgramTest, ASecondSessionOnTheDrawingIsToldAndSavesNothing) {
  if (under_.Wine()) {
    GTEST_SKIP() << "two CAD programs on one machine share one running object table and one "
                    "server, so the second session's calls would reach the first's server";
  }
  test_support::ChildProcess first(Args({}));
  std::string line;
  first.Write("select " + Tree(0) + "\ncall BoomEigenschappen\ndump frmArvelon\n");
  ASSERT_TRUE(first.ReadLine(line));
  const std::string held = dxf::testing::ReadBytes(drawing_);

  // A presentation in a second session while the first holds the drawing.
  EXPECT_EQ(Run("click frmBoomColors.cmdOK\n", {"AlleBomen"}), 1);
  EXPECT_NE(errors_.find(" is in use by jan on "), std::string::npos) << errors_;
  EXPECT_NE(errors_.find("the drawing was not saved"), std::string::npos) << errors_;
  EXPECT_TRUE(dxf::testing::ReadBytes(drawing_) == held);

  std::string out, err;
  EXPECT_EQ(first.Finish(out, err), 0) << err;
  // Once the first session finishes, the drawing must be sound and its lock must be gone.
  EXPECT_EQ(dxf::testing::Dump(drawing_)["errors"], nlohmann::json::array());
  EXPECT_FALSE(fs::exists(drawing_.string() + ".lock"));
}

TEST_F(ProgramTest, ADrawingChangedUnderneathIsNotOverwritten) {
  test_support::ChildProcess session(Args({"AlleBomen"}));
  std::string line;
  session.Write("dump frmBoomColors\n");
  ASSERT_TRUE(session.ReadLine(line));
  // Another program saves the drawing meanwhile.
  const std::string theirs = dxf::testing::ReadBytes(drawing_) + "999\nelders bewaard\n";
  dxf::testing::WriteBytes(drawing_, theirs);

  session.Write("click frmBoomColors.cmdOK\n");
  std::string out, err;
  // The session refuses to overwrite the other program's save and exits with 1. It writes its own
  // result to a file named "Zuid (conflict jan ...)" in the same folder and names that file's path
  // on standard error.
  EXPECT_EQ(session.Finish(out, err), 1);
  EXPECT_NE(err.find("was changed by another program"), std::string::npos) << err;
  EXPECT_TRUE(dxf::testing::ReadBytes(drawing_) == theirs);
  fs::path kept;
  for (const auto& entry : fs::directory_iterator(drawing_.parent_path())) {
    if (entry.path().filename().string().starts_with("Zuid (conflict jan ")) kept = entry.path();
  }
  ASSERT_FALSE(kept.empty()) << err;
  EXPECT_NE(err.find(Native(kept)), std::string::npos) << err;
  const nlohmann::json seen = dxf::testing::Dump(kept);
  EXPECT_EQ(seen["errors"], nlohmann::json::array());
  int copies = 0;
  for (const auto& [handle, e] : seen["entities"].items()) {
    if (e["_type"] == "INSERT" && e["layer"] == "'PRES'") ++copies;
  }
  // The kept copy carries the session's three presentation copies, while the drawing keeps the
  // other program's bytes.
  EXPECT_EQ(copies, 3);
}

}  // namespace
}  // namespace arv::app
