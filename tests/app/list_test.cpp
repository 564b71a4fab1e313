// The list of a presentation's trees, made by the arvelon program on a demo
// installation: the same trees as the copies in the drawing (ezdxf), the
// values of the container (plain SQL), both formats read back by other
// programs (openpyxl, Python's csv) under both locales.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/platform/sqlite/fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tools/demo/demo.h"

namespace arv::app {
namespace {

namespace fs = std::filesystem;

// Wraps a shell argument in single quotes for the judge command.
std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

class ListTest : public ::testing::Test {
 protected:
  // Each test gets its own demo installation in a temporary folder, generated with a fixed today
  // so the planned dates and statuses repeat from run to run.
  ListTest() {
    demo::Options options;
    options.root = folder_.path() / "demo";
    options.today = base::DateTime::FromParts(2024, 3, 9);
    options.login = "demo";
    options.program = ARV_PROGRAM;
    made_ = demo::Generate(options);
  }

  // Runs a presentation of `word` that writes `list`: the exit status.
  int Present(const std::string& word, const fs::path& list, const std::string& locale) {
    // The script comes from standard input ("--script -") and the time is fixed; the presentation
    // word is the last argument.
    test_support::ChildProcess child(
        {made_.program.string(), "--drawing", made_.drawing.string(), "--login", "demo",
         "--settings", (folder_.path() / "settings.ini").string(), "--locale", locale, "--now",
         "2024-03-09 10:00:00", "--list", list.string(), "--script", "-", word});
    // The presentation shows the colours dialog first; this scripted click on its OK lets it draw
    // and write the list.
    child.Write("click frmBoomColors.cmdOK\n");
    std::string out;
    return child.Finish(out, errors_);
  }

  nlohmann::json Judge(const fs::path& list, const std::string& locale) {
    const char* source = std::getenv("ARV_SOURCE_DIR");
    if (source == nullptr) throw std::runtime_error("ARV_SOURCE_DIR is not set");
    // The judge gets the list, its locale, the drawing, the container and the presentation layer.
    // Standard error is merged into the output, so a failure shows its message.
    const std::string command =
        "/usr/bin/python3 " + Quoted(std::string(source) + "/tests/app/list_judge.py") + " " +
        Quoted(list.string()) + " " + locale + " " + Quoted(made_.drawing.string()) + " " +
        Quoted(made_.container.string()) + " " + demo::kPresentationLayer + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    std::array<char, 4096> buffer{};
    // Reads in pieces of 4096 bytes until fread gives nothing more.
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
      output.append(buffer.data(), n);
    }
    // A non-zero status throws with the judge's output; otherwise the whole output must parse as
    // JSON.
    if (::pclose(pipe) != 0) throw std::runtime_error("the judge failed:\n" + output);
    return nlohmann::json::parse(output);
  }

  test_support::TempFolder folder_;
  demo::Result made_;
  std::string errors_;
};

TEST_F(ListTest, HoldsTheDrawnTreesWithTheContainersValuesInEitherFormat) {
  // A location and a species that a spreadsheet could take apart.
  {
    sqlite::testing::RawDb db(made_.container.string());
    // The doubled single quotes are SQL escapes, so the stored texts hold single and double
    // quotes, semicolons, commas and a line break.
    db.Exec("update elem set locatieoms = '" + std::string("Hoek ''Kerk''; \"oud\"\nplein, 2,5 m") +
            "' where kaart = '1001' and urgentie = 2");
    db.Exec(
        "update boomsoort set omschrijf = 'Prunus ''Kanzan''; \"roze\"\nbloei' where nummer = "
        "(select boomsoort from elem where kaart = '1001' and urgentie = 2 limit 1)");
  }
  const struct {
    const char* word;
    const char* file;
    const char* locale;
  } cases[] = {
      {"DateProblemen", "problemen.xlsx", "nl-NL"},
      {"DateProblemen", "problemen.csv", "nl-NL"},
      {"DateYear1", "jaar.csv", "en-US"},
      {"DateYear1", "jaar.xlsx", "en-US"},
  };
  // Each case first copies the demo drawing aside and restores it at the end. A presentation adds
  // copies to the drawing, and the next case must start from the drawing as generated.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Each on the drawing as the demo made it.
    const fs::path kept = folder_.path() / "kaart.dxf";
    fs::copy_file(made_.drawing, kept, fs::copy_options::overwrite_existing);
    const fs::path list = folder_.path() / c.file;
    ASSERT_EQ(Present(c.word, list, c.locale), 0) << errors_;
    const nlohmann::json seen = Judge(list, c.locale);
    EXPECT_EQ(seen["problems"], nlohmann::json::array()) << seen.dump();
    EXPECT_GT(seen["rows"].get<int>(), 5);
    // The list has one row per copy the presentation drew in the drawing.
    EXPECT_EQ(seen["rows"], seen["copies"]);
    if (std::string(c.word) == "DateYear1") {
      // In DateYear1 every drawn tree lands in the single status Accent kleur, so its count equals
      // the row count.
      EXPECT_EQ(seen["statuses"],
                nlohmann::json::parse(R"([["Accent kleur", )" +
                                      std::to_string(seen["rows"].get<int>()) + "]]"));
    } else {
      EXPECT_GE(seen["statuses"].size(), 4u) << seen.dump();
    }
    if (std::string(c.file).ends_with(".xlsx")) {
      // The workbook must hold more than two sheets.
      EXPECT_GT(seen["info"]["sheets"].size(), 2u) << seen.dump();
    }
    fs::copy_file(kept, made_.drawing, fs::copy_options::overwrite_existing);
  }
}

TEST_F(ListTest, WithoutAPresentationThereIsNoListAndABadNameIsABadArgument) {
  const fs::path list = folder_.path() / "lijst.csv";
  test_support::ChildProcess child(
      {made_.program.string(), "--drawing", made_.drawing.string(), "--login", "demo", "--settings",
       (folder_.path() / "settings.ini").string(), "--list", list.string(), "--script", "-"});
  std::string out;
  // Exit status 1: a list needs a presentation drawn in the same session, and no file is left
  // behind.
  EXPECT_EQ(child.Finish(out, errors_), 1);
  EXPECT_NE(errors_.find("no presentation was drawn in this session"), std::string::npos)
      << errors_;
  EXPECT_FALSE(fs::exists(list));

  // The extension is checked before anything else: no drawing or login is given, yet the status is
  // 2.
  test_support::ChildProcess bad({made_.program.string(), "--list", "lijst.ods", "--script", "-"});
  EXPECT_EQ(bad.Finish(out, errors_), 2);
  EXPECT_NE(errors_.find("--list takes a .xlsx or a .csv file"), std::string::npos) << errors_;
}

}  // namespace
}  // namespace arv::app
