/*
 * Checks that a data control gives a readable error for each bad connection text or unusable
 * database file, and that good texts open. Each case either builds a text from the fixture's DBC
 * or DBF helper around a prepared path, or edits one option of a good text, then sets it on an
 * AdoZoek control with a trivial select and refreshes. The error must contain the path or option
 * named in the case. Afterwards the test checks that failed opens left no new files, that the
 * driver part matches in any case, and that a braced SourceDB may hold a semicolon.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sqlite/record_sources.h"
#include "src/base/error.h"
#include "tests/platform/sqlite/fixture.h"

namespace arv::sqlite {
namespace {

using testing::DbcText;
using testing::DbfText;
using testing::RawDb;
using testing::TempFolder;

// Returns what testing::ErrorOf yields for one refresh under the given text; the good-text checks
// compare it with "no error". Each call makes a fresh control from the shared sources.
std::string RefreshError(RecordSources& sources, const std::string& text) {
  auto control = sources.CreateDataControl("AdoZoek");
  control->SetConnectionString(text);
  // The select needs no table, so a refresh can only fail through the connection text or the file
  // it names.
  control->SetRecordSource("select 1 as x");
  return testing::ErrorOf([&] { control->Refresh(); });
}

TEST(ConnectionTextTest, BadTextsAndFilesGiveAnErrorNamingThem) {
  TempFolder folder;
  // A real database written with plain SQL, so the good text names a file that opens.
  const std::string dbc = folder / "kolvani.dbc";
  RawDb(dbc).Exec("create table x (a integer)");
  std::filesystem::create_directories(folder / "empty");
  // The text is over 200 bytes, so the file is neither missing nor empty; the error has to come
  // from its content.
  std::ofstream(folder / "notadb.dbc")
      << "This is a text file, long enough to fill a header." << std::string(200, 'x');
  std::filesystem::create_directories(folder / "wrongfree");
  // 600 bytes that are no database, under the name a DBF folder is looked up by.
  std::ofstream(folder / "wrongfree/freetables.db") << std::string(600, 'z');
  // A zero-length file, which must get its own "is empty" message rather than the one for a bad
  // file.
  std::ofstream(folder / "zero.dbc").flush();
  std::filesystem::create_directories(folder / "zerofree");
  std::ofstream(folder / "zerofree/freetables.db").flush();

  struct Case {
    std::string text;
    std::string expected;  // part of the message
  };
  const std::string good = DbcText(dbc);
  // Replaces the first occurrence of from in the good text. from must occur: find would give npos
  // and std::string::replace throws std::out_of_range for that position.
  const auto replace = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // For example, turning Exclusive=No into Exclusive=Yes must name Exclusive=Yes, and an empty
  // SourceDB must say that it is empty.
  const Case cases[] = {
      {DbcText(folder / "missing.dbc"), folder / "missing.dbc"},
      {DbcText(folder / "empty"), folder / "empty"},
      {DbfText(folder / "empty"), folder / "empty"},
      {DbfText(folder / "nofolder"), folder / "nofolder"},
      {DbcText(folder / "notadb.dbc"), folder / "notadb.dbc"},
      {DbfText(folder / "wrongfree"), "freetables.db"},
      {DbcText(folder / "zero.dbc"), folder / "zero.dbc is empty"},
      {DbfText(folder / "zerofree"), "freetables.db is empty"},
      {replace("Visual FoxPro", "Other"), "driver"},
      {replace("SourceType=DBC", "SourceType=XLS"), "SourceType"},
      {replace("SourceType=DBC;", ""), "SourceType is missing"},
      {replace("SourceDB=" + dbc, "SourceDB="), "SourceDB is empty"},
      {replace("Exclusive=No", "Exclusive=Yes"), "Exclusive=Yes is not supported"},
      {replace("Deleted=Yes", "Deleted=No"), "Deleted=No is not supported"},
      {replace("UID=;", "UID=;Colour=red;"), "unknown option Colour"},
      {replace("UID=;", "UID=;PWD=;"), "PWD is given twice"},
      {replace("UID=;", "UID;"), "has no '='"},
      {"", "no connection text"},
  };
  RecordSources sources(base::Locale::Dutch());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The streamed message runs a second refresh, and only when the expectation fails, so the log
    // shows the full error.
    EXPECT_NE(RefreshError(sources, c.text).find(c.expected), std::string::npos)
        << RefreshError(sources, c.text);
  }
  // Opening never made a database where there was none.
  EXPECT_FALSE(std::filesystem::exists(folder / "missing.dbc"));
  // A DBF folder without freetables.db must not get one from the attempt to open it.
  EXPECT_FALSE(std::filesystem::exists(folder / "empty/freetables.db"));
  EXPECT_EQ(RefreshError(sources, good), "no error");
  // Both the key and the driver name are written in other letter cases, and the text must still
  // open.
  EXPECT_EQ(RefreshError(sources, replace("Driver={Microsoft Visual FoxPro Driver}",
                                          "driver={MICROSOFT VISUAL FOXPRO DRIVER}")),
            "no error");
  // A braced path may hold a semicolon.
  const std::string odd = folder / "a;b.dbc";
  // The database file's name holds a semicolon, which would split an unbraced SourceDB value.
  RawDb(odd).Exec("create table x (a integer)");
  EXPECT_EQ(RefreshError(sources, replace("SourceDB=" + dbc, "SourceDB={" + odd + "}")),
            "no error");
}

}  // namespace
}  // namespace arv::sqlite
