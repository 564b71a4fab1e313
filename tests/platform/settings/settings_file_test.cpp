/*
 * Tests a store that keeps settings by application, section and key in one text file of
 * "[application/section]" headers and "key=value" lines. Values must come back byte for byte,
 * names are matched without regard to case, and a missing file or key reads as empty. A store
 * reads the file again on each call and rewrites the whole file on each save, so two stores on one
 * path see each other's saves. A damaged file gives an error naming the file and line, and a batch
 * of settings is saved whole or not at all. The default path follows the XDG base directory rules.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "platform/settings/settings_file.h"
#include "src/base/error.h"
#include "tests/support/error_of.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_folder.h"

namespace arv::settings {
namespace {

namespace fs = std::filesystem;
using test_support::ErrorOf;
using test_support::TempFolder;

// Binary mode keeps CR bytes, so layouts are compared exactly. A missing file gives an empty
// string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the store opens it.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(SettingsFileTest, ValuesAndNamesComeBackExactly) {
  TempFolder folder;
  const fs::path file = folder / "settings.ini";
  // Each value holds something the line format could misread: padding, '=', line ends, backslash
  // sequences, control bytes, bytes that are not UTF-8, or text shaped like a header or comment.
  // The store has to escape all of these for them to come back unchanged.
  const std::map<std::string, std::string> values = {
      {"empty", ""},
      {"blanks", "  lead and trail  "},
      {"equals", "a=b==c="},
      {"non-ascii", "Caf\xC3\xA9 \xE2\x82\xAC 'Kanzan'"},
      {"line ends", "one\r\ntwo\nthree\r"},
      {"backslashes", "C:\\temp\\new \\n \\x41 \\"},
      {"tab and controls", "\ta\x01z\x7F"},
      {"no utf-8", "\xFF\xFE\xC3"},
      {"layout", "[a/b]\n; not a comment\n# nor this"},
  };
  {
    // Scoped so the writing store is gone before a second store reads, which proves the values
    // came from the file.
    SettingsFile store(file);
    for (const auto& [key, value] : values)
      store.SaveSetting("AcadArvelon", "Settings", key, value);
    // Names with the characters of the layout itself.
    store.SaveSetting("App/Name\\x", "[Sec]tion", ";k=e#y ", "odd names");
  }
  SettingsFile reread(file);
  for (const auto& [key, value] : values) {
    EXPECT_EQ(reread.GetSetting("AcadArvelon", "Settings", key), value) << key;
  }
  EXPECT_EQ(reread.GetSetting("App/Name\\x", "[Sec]tion", ";k=e#y "), "odd names");
  // The trailing blank is part of the saved key, so the name without it is another key and reads
  // empty.
  EXPECT_EQ(reread.GetSetting("App/Name\\x", "[Sec]tion", ";k=e#y"), "");
}

TEST(SettingsFileTest, NamesAreComparedWithoutRegardToCase) {
  TempFolder folder;
  const fs::path file = folder / "settings.ini";
  SettingsFile store(file);
  store.SaveSetting("AcadArvelon", "Settings", "ColorGezond", "5");
  store.SaveSetting("\xC3\x89\xC3\xA9n", "S", "K", "latin");  // Één
  EXPECT_EQ(store.GetSetting("ACADARVELON", "settings", "colorgezond"), "5");
  EXPECT_EQ(store.GetSetting("\xC3\xA9\xC3\x89N", "s", "k"), "latin");

  // Another spelling replaces the value and keeps the first spelling.
  store.SaveSetting("acadarvelon", "SETTINGS", "COLORGEZOND", "7");
  EXPECT_EQ(store.GetSetting("AcadArvelon", "Settings", "ColorGezond"), "7");
  const std::string text = ReadBytes(file);
  // The header joins application and section with '/', and the replaced value keeps the spelling
  // that was saved first.
  EXPECT_NE(text.find("[AcadArvelon/Settings]\nColorGezond=7\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("COLORGEZOND"), std::string::npos) << text;
}

TEST(SettingsFileTest, AMissingValueOrFileReadsEmptyAndReadingWritesNothing) {
  TempFolder folder;
  const fs::path file = folder / "nested/arvelon/settings.ini";
  SettingsFile store(file);
  EXPECT_EQ(store.GetSetting("AcadArvelon", "Settings", "ColorGezond"), "");
  // Reading a missing file must not create its folders.
  EXPECT_FALSE(fs::exists(file.parent_path()));

  // Saving creates the missing folders. A different key, section or application still reads empty.
  store.SaveSetting("AcadArvelon", "Settings", "ColorGezond", "5");
  EXPECT_EQ(store.GetSetting("AcadArvelon", "Settings", "ColorAccentueer"), "");
  EXPECT_EQ(store.GetSetting("AcadArvelon", "Other", "ColorGezond"), "");
  EXPECT_EQ(store.GetSetting("Other", "Settings", "ColorGezond"), "");
}

TEST(SettingsFileTest, SavingReplacesTheWholeFileAndKeepsItsMode) {
  TempFolder folder;
  const fs::path file = folder / "arvelon/settings.ini";
  SettingsFile store(file);
  store.SaveSetting("AcadArvelon", "Settings", "ColorGezond", "5");
  // 0640 is owner read and write plus group read. The second save must keep exactly these bits.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  store.SaveSetting("AcadArvelon", "Settings", "ColorAccentueer", "4");

  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Nothing is left beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
  // The full layout: a fixed comment line, a blank line, then the section with keys in the order
  // they were first saved, new keys after existing ones.
  EXPECT_EQ(ReadBytes(file),
            "; Arvelon settings. Nothing is trimmed: a value is the text after '='.\n"
            "\n[AcadArvelon/Settings]\nColorGezond=5\nColorAccentueer=4\n");
}

TEST(SettingsFileTest, EachStoreSeesWhatAnotherSaved) {
  TempFolder folder;
  SettingsFile first(folder / "settings.ini");
  SettingsFile second(folder / "settings.ini");
  first.SaveSetting("AcadArvelon", "Settings", "ColorGezond", "5");
  second.SaveSetting("AcadArvelon", "Settings", "ColorAccentueer", "4");
  // The first store sees a save made after its own, so reads are not cached. The second store's
  // save kept ColorGezond, so a save merges with what the file already holds.
  EXPECT_EQ(first.GetSetting("AcadArvelon", "Settings", "ColorAccentueer"), "4");
  EXPECT_EQ(second.GetSetting("AcadArvelon", "Settings", "ColorGezond"), "5");
}

TEST(SettingsFileTest, ReadsAFileWrittenByHand) {
  TempFolder folder;
  const fs::path file = folder / "settings.ini";
  // Covers a UTF-8 byte order mark, CRLF endings, ';' and '#' comment lines, a blank-only line, a
  // trailing space, doubled backslashes and the same header repeated in another case.
  WriteBytes(file,
             "\xEF\xBB\xBF; colours of the presentation\r\n"
             "\r\n"
             "[AcadArvelon/Settings]\r\n"
             "# kept as the user chose\r\n"
             "ColorGezond=5 \r\n"
             "  \t \r\n"
             "[Other/Section]\r\n"
             "path=C:\\\\Apps\\\\acad15\r\n"
             "[acadarvelon/settings]\r\n"
             "ColorAccentueer=\r\n");
  SettingsFile store(file);
  // The trailing space stays part of the value. The CR is taken as part of the line end.
  EXPECT_EQ(store.GetSetting("AcadArvelon", "Settings", "ColorGezond"), "5 ");
  EXPECT_EQ(store.GetSetting("Other", "Section", "path"), "C:\\Apps\\acad15");
  EXPECT_EQ(store.GetSetting("AcadArvelon", "Settings", "ColorAccentueer"), "");

  // The repeated header is the same section: a key of the first part is found.
  store.SaveSetting("AcadArvelon", "Settings", "ColorGezond", "6");
  const std::string text = ReadBytes(file);
  // After the save, both parts sit under the first spelling and lines end in LF alone.
  EXPECT_NE(text.find("[AcadArvelon/Settings]\nColorGezond=6\nColorAccentueer=\n"),
            std::string::npos)
      << text;
}

TEST(SettingsFileTest, ADamagedFileIsAnErrorNamingItsLineAndIsNeverReplaced) {
  struct Case {
    std::string text;
    std::string problem;
  };
  const Case cases[] = {
      {"ColorGezond=5\n", "line 1: a value before the first [application/section] header"},
      {"[AcadArvelon]\n", "line 1: a header needs [application/section]"},
      {"[AcadArvelon/Settings] x\n", "line 1: a header needs [application/section]"},
      {"[a/b]\n\nColorGezond\n", "line 3: a value line needs key=value"},
      {"[a/b]\nk=\\q\n", "line 2: unknown escape \\q"},
      {"[a/b]\nk=v\\\n", "line 2: a backslash at the end of the line"},
      {"[a/b]\nk=\\x4\n", "line 2: \\x needs two hexadecimal digits"},
      {"[a/b]\nk=\xE9t\xE9\n", "line 2: the text is not valid UTF-8"},
      {"[a/b]\nk=\x01\n", "line 2: a control character in the text"},
      {std::string("[a/b]\nk=\0\n", 9), "line 2: a control character in the text"},
      {"[a/b]\nKey=1\n[A/B]\nkey=2\n", "line 4: the key 'key' comes twice in [a/b]"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const fs::path file = folder / "settings.ini";
    WriteBytes(file, c.text);
    SettingsFile store(file);
    const std::string expected = file.string() + " " + c.problem;
    // Reading and saving both fail with the same message, and the file's bytes stay as written.
    EXPECT_EQ(ErrorOf([&] { store.GetSetting("a", "b", "k"); }), expected) << c.text;
    EXPECT_EQ(ErrorOf([&] { store.SaveSetting("a", "b", "k", "v"); }), expected) << c.text;
    EXPECT_EQ(ReadBytes(file), c.text);
  }
}

TEST(SettingsFileTest, AFileThatCannotBeReadIsAnError) {
  TempFolder folder;
  // A folder stands at the settings path, so it cannot be read as a file.
  fs::create_directories(folder / "settings.ini");
  SettingsFile store(folder / "settings.ini");
  const std::string error = ErrorOf([&] { store.GetSetting("a", "b", "k"); });
  EXPECT_EQ(error, "cannot read the settings file " + (folder / "settings.ini").string() +
                       ": it is not a file");
  // Saving must fail as well; any message other than "no error" passes.
  EXPECT_NE(ErrorOf([&] { store.SaveSetting("a", "b", "k", "v"); }), "no error");
}

// The colours dialog saves its seven colours as one batch: a fault or a kill
// at any call of that save leaves all seven old values or all seven new
// ones, and a kill's temporary file goes at the next save.
TEST(SettingsFileTest, ABatchIsSavedWholeOrNotAtAll) {
  using Mode = test_support::FaultyFileSystem::Mode;
  // Builds Color1 to Color7, all set to the same value.
  const auto batch = [](const char* value) {
    std::vector<host::Setting> settings;
    for (int i = 1; i <= 7; ++i) settings.push_back({"Color" + std::to_string(i), value});
    return settings;
  };
  // Joins the seven values so one string shows the whole state: "3333333" is all old, "14" seven
  // times is all new, and anything else is a torn save.
  const auto values = [](SettingsFile& store) {
    std::string all;
    for (int i = 1; i <= 7; ++i) {
      all += store.GetSetting("AcadArvelon", "Settings", "Color" + std::to_string(i));
    }
    return all;
  };
  // For each mode, n picks the call of the save that fails. The loop goes on until a save gets
  // through with no failure, so each call of the save is hit in turn.
  for (const Mode mode : {Mode::kOneCall, Mode::kCrash}) {
    for (int n = 1; n < 100; ++n) {
      SCOPED_TRACE(std::to_string(n) + (mode == Mode::kCrash ? " crash" : " fault"));
      TempFolder folder;
      const fs::path file = folder / "settings.ini";
      // This store has no fault injection. It sets the old values and reads the result.
      SettingsFile real(file);
      real.SaveSettings("AcadArvelon", "Settings", batch("3"));
      test_support::FaultyFileSystem faulty(n, mode);
      SettingsFile store(file, faulty);
      const std::string error =
          ErrorOf([&] { store.SaveSettings("AcadArvelon", "Settings", batch("14")); });
      const std::string now = values(real);
      EXPECT_TRUE(now == "3333333" || now == "14141414141414") << now;
      // No failure means n went past the number of calls the save makes, so the new values must
      // all be in place.
      if (!faulty.Failed()) {
        EXPECT_EQ(now, "14141414141414");
        break;
      }
      // The error text is "no error" exactly when the new values took hold; any other text means
      // the old values must remain.
      EXPECT_EQ(error == "no error", now != "3333333") << error;
      // Whatever a save left, the next one clears away.
      real.SaveSetting("AcadArvelon", "Settings", "Color1", "2");
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
      }
      EXPECT_EQ(names, std::vector<std::string>{"settings.ini"});
    }
  }
}

TEST(DefaultSettingsPathTest, FollowsTheBaseDirectoryRules) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;
  };
  // XDG_CONFIG_HOME counts only when set, non-empty and absolute. Otherwise the path is HOME plus
  // ".config", so "relative/config" falls back as well.
  const Case cases[] = {
      {"/xdg", "/home/jan", "/xdg/arvelon/settings.ini"},
      {std::nullopt, "/home/jan", "/home/jan/.config/arvelon/settings.ini"},
      {"", "/home/jan", "/home/jan/.config/arvelon/settings.ini"},
      {"relative/config", "/home/jan", "/home/jan/.config/arvelon/settings.ini"},
  };
  for (const Case& c : cases) {
    // Looks up variables by name. Any name other than the two used here reads as unset.
    const Environment environment = [&](const char* name) -> std::optional<std::string> {
      if (std::string(name) == "XDG_CONFIG_HOME") return c.xdg;
      if (std::string(name) == "HOME") return c.home;
      return std::nullopt;
    };
    EXPECT_EQ(DefaultSettingsPath(environment), fs::path(c.expected)) << c.expected;
  }
}

}  // namespace
}  // namespace arv::settings
