/*
 * Tests the Windows process and locale seams against the running system. ProgramFolder and
 * FolderOf turn a module path into its folder. FileExists is checked on a temporary tree whose
 * folder name is not plain ASCII. Now is bracketed by two reads of the local clock, and EndProcess
 * runs in a death test. SystemLocale is checked on named regional settings. Each test builds its
 * own WinProcess, so the tests share no state.
 */
#include "platform/win/win_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/win/system_locale.h"
#include "platform/win/wide.h"
#include "platform/win/windows_api.h"
#include "src/base/variant.h"

namespace arv::win {
namespace {

TEST(WinProcess, ProgramFolderIsTheFolderOfTheRunningProgram) {
  wchar_t self[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  WinProcess process;
  const std::string folder = process.ProgramFolder();
  // The folder has no trailing separator, so adding one separator and the test binary's name must
  // give back exactly the module path read above.
  EXPECT_NE(folder.back(), '\\');
  EXPECT_EQ(folder + "\\arv_win_tests.exe", Narrow(self));

  struct Case {
    const wchar_t* module;
    const wchar_t* folder;
  };
  // A module in a drive's root keeps the backslash ("C:\\", not "C:"), while deeper folders,
  // including a share path that starts with two backslashes, lose theirs.
  const Case cases[] = {
      {L"D:\\Apps\\acad15\\vta\\AcadArvelon2018.exe", L"D:\\Apps\\acad15\\vta"},
      {L"\\\\server\\share\\acad15\\vta\\AcadArvelon2017.exe", L"\\\\server\\share\\acad15\\vta"},
      {L"C:\\AcadArvelon2017.exe", L"C:\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderOf(c.module), c.folder) << Narrow(c.module);
}

TEST(WinProcess, FileExistsForFilesOnly) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("arv-win-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder / L"kolvani \u00E9");
  std::ofstream(folder / L"kolvani \u00E9" / L"kolvani.dbc") << "x";
  // The narrow path is expected to name the accented folder created above, so FileExists has to
  // reach that same wide name from it.
  const std::string base = Narrow(folder.wstring()) + "\\kolvani \xC3\xA9";

  WinProcess process;
  EXPECT_TRUE(process.FileExists(base + "\\kolvani.dbc"));
  // The folder exists but is not a file, so it must count as missing.
  EXPECT_FALSE(process.FileExists(base));
  EXPECT_FALSE(process.FileExists(base + "\\ontbreekt.dbc"));
  std::filesystem::remove_all(folder);
}

TEST(WinProcess, NowIsTheLocalTime) {
  SYSTEMTIME before{};
  GetLocalTime(&before);
  const base::DateTime now = WinProcess().Now();
  SYSTEMTIME after{};
  GetLocalTime(&after);
  const auto at = [](const SYSTEMTIME& t) {
    return base::DateTime::FromParts(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  };
  // FromParts drops the milliseconds of SYSTEMTIME, so a Now within the same second as either read
  // still passes the less-or-equal checks.
  EXPECT_LE(base::DateToDouble(at(before)), base::DateToDouble(now));
  EXPECT_LE(base::DateToDouble(now), base::DateToDouble(at(after)));
}

TEST(WinProcessDeathTest, EndProcessEndsItAtOnce) {
  // The block runs in a child process. If EndProcess returned, the child would print and exit with
  // code 3, which fails the code-0 check.
  EXPECT_EXIT(
      {
        WinProcess().EndProcess();
        std::fputs("still running", stderr);
        std::exit(3);
      },
      testing::ExitedWithCode(0), "");
}

TEST(SystemLocale, TakesTheRegionalSettingsOfWindows) {
  struct Case {
    const wchar_t* name;
    int hour;  // of 1 February 2024, at 5 minutes 7 seconds
    const char* shown;
    char decimal;
  };
  const Case cases[] = {
      // Windows' own Dutch long time has the leading zero the fixed Dutch
      // locale of the Linux build leaves out.
      {L"nl-NL", 9, "1-2-2024 09:05:07", ','},
      {L"en-US", 21, "2/1/2024 9:05:07 PM", '.'},
      {L"de-DE", 21, "1.2.2024 21:05:07", ','},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    const base::Locale locale = SystemLocale(c.name);
    EXPECT_EQ(locale.name, Narrow(c.name));
    const base::DateTime moment = base::DateTime::FromParts(2024, 2, 1, c.hour, 5, 7);
    // The hour differs per case so that the 12-hour clock of en-US shows its PM suffix.
    EXPECT_EQ(base::CStr(moment, locale), c.shown);
    EXPECT_EQ(locale.decimal_separator, c.decimal);
    // What the dialog shows reads back as the same moment.
    EXPECT_EQ(base::DateToDouble(base::ParseDate(c.shown, locale)), base::DateToDouble(moment));
  }
  // The user's own settings are one of the system's locales.
  EXPECT_FALSE(SystemLocale().name.empty());
}

}  // namespace
}  // namespace arv::win
