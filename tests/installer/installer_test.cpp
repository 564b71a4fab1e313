#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/wide.h"
#include "platform/win/windows_api.h"
#include "tests/support/win_servers.h"

namespace {

namespace fs = std::filesystem;
using arv::test_support::CreateByProgId;
using arv::test_support::DefaultValue;
using arv::test_support::IdentifiersOf;
using arv::test_support::KeyExists;
using arv::test_support::KeysOf;
using arv::test_support::MachineKeyExists;
using arv::test_support::MachineValue;
using arv::test_support::RunCommand;
using arv::test_support::RunProgram;
using arv::test_support::StartArvelon;
using arv::test_support::Text;
using arv::test_support::WaitUntilNoProcess;
using arv::test_support::WindowsPath;
using arv::win::Narrow;

struct Deliverable {
  std::wstring name;
  std::wstring setup;
  std::wstring program;  // as built
  std::wstring Key() const {
    return L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name;
  }
};

const Deliverable k2017{L"AcadArvelon2017", WindowsPath(ARV_SETUP_2017),
                        WindowsPath(ARV_SERVER_2017)};
const Deliverable k2018{L"AcadArvelon2018", WindowsPath(ARV_SETUP_2018),
                        WindowsPath(ARV_SERVER_2018)};

// The main application's installation in a fresh temporary folder: the
// root with the users table in Klvdata, as a site has it.
class MainApplication {
 public:
  MainApplication() {
    static int count = 0;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    root_ = std::wstring(temp) + L"arv-installer-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++count);
    Add(L"Klvdata\\default.dbf");
  }
  ~MainApplication() {
    std::error_code ignored;
    fs::remove_all(fs::path(root_), ignored);
  }
  MainApplication(const MainApplication&) = delete;
  MainApplication& operator=(const MainApplication&) = delete;

  const std::wstring& Root() const { return root_; }
  std::wstring Folder() const { return root_ + L"\\acad15\\vta"; }

  // A file of the main application, holding its own name.
  void Add(const std::wstring& relative) {
    const fs::path path = fs::path(root_) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << Narrow(relative);
  }
  bool Holds(const std::wstring& relative) const {
    std::ifstream in(fs::path(root_) / relative);
    std::string text;
    std::getline(in, text);
    return text == Narrow(relative);
  }
  bool Exists(const std::wstring& relative) const { return fs::exists(fs::path(root_) / relative); }

 private:
  std::wstring root_;
};

// Silent, as a script runs it: /D= comes last and is never quoted.
DWORD Install(const Deliverable& deliverable, const std::wstring& folder) {
  return RunProgram(deliverable.setup, L"/S /D=" + folder);
}

// The way Programs and Features removes it without asking.
DWORD Uninstall(const Deliverable& deliverable) {
  const std::wstring command = MachineValue(deliverable.Key(), L"QuietUninstallString");
  if (command.empty()) {
    ADD_FAILURE() << Narrow(deliverable.name) << " has no uninstall entry";
    return 0xFFFFFFFF;
  }
  return RunCommand(command);
}

// Neither a registry entry of the deliverable nor its files in `folder`.
void ExpectGone(const Deliverable& deliverable, const std::wstring& folder) {
  SCOPED_TRACE(Narrow(deliverable.name));
  EXPECT_FALSE(MachineKeyExists(deliverable.Key()));
  for (const std::wstring& key : KeysOf(IdentifiersOf(deliverable.program))) {
    EXPECT_FALSE(KeyExists(key)) << Narrow(key);
  }
  EXPECT_FALSE(fs::exists(fs::path(folder) / (deliverable.name + L".exe")));
  EXPECT_FALSE(fs::exists(fs::path(folder) / (deliverable.name + L"-verwijderen.exe")));
}

// Registered from `folder`, and owning the ProgID.
void ExpectInstalled(const Deliverable& deliverable, const std::wstring& folder) {
  SCOPED_TRACE(Narrow(deliverable.name));
  const std::wstring clsid = Text(IdentifiersOf(deliverable.program).clsid);
  EXPECT_EQ(DefaultValue(L"AcadArvelon.VTAClass\\CLSID"), clsid);
  EXPECT_EQ(DefaultValue(L"CLSID\\" + clsid + L"\\LocalServer32"),
            L"\"" + folder + L"\\" + deliverable.name + L".exe\"");
  EXPECT_EQ(MachineValue(deliverable.Key(), L"InstallLocation"), folder);
  EXPECT_TRUE(fs::exists(fs::path(folder) / (deliverable.name + L"-verwijderen.exe")));
}

class Installer : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  // A failed test leaves no installation for the next one.
  void TearDown() override {
    for (const Deliverable* deliverable : {&k2017, &k2018}) {
      if (MachineKeyExists(deliverable->Key())) Uninstall(*deliverable);
      RunProgram(deliverable->program, L"/UnregServer");
    }
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\AcadArvelon.VTAClass");
    CoUninitialize();
  }
};

TEST_F(Installer, InstallsARegisteredServerAndUninstallsItLeavingTheMainApplicationsFiles) {
  struct Case {
    const Deliverable& deliverable;
    std::vector<std::wstring> main_files;  // besides Klvdata's
  };
  const Case cases[] = {
      {k2017, {}},
      {k2018, {L"acad15\\vta\\arvelon.mnl", L"acad15\\acad.lsp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.deliverable.name));
    MainApplication main;
    for (const std::wstring& file : c.main_files) main.Add(file);

    ASSERT_EQ(Install(c.deliverable, main.Folder()), 0u);
    ExpectInstalled(c.deliverable, main.Folder());

    // The CAD side's first call, on the class COM starts from the folder.
    IDispatch* object = CreateByProgId();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(StartArvelon(object, L"OnAcadLoad").result, S_OK);
    object->Release();
    ASSERT_TRUE(WaitUntilNoProcess(c.deliverable.name + L".exe"));

    EXPECT_EQ(Uninstall(c.deliverable), 0u);
    ExpectGone(c.deliverable, main.Folder());
    EXPECT_FALSE(KeyExists(L"AcadArvelon.VTAClass"));
    EXPECT_TRUE(main.Holds(L"Klvdata\\default.dbf"));
    for (const std::wstring& file : c.main_files) EXPECT_TRUE(main.Holds(file)) << Narrow(file);
    // Folders the installer made go when nothing else is in them.
    if (c.main_files.empty()) {
      EXPECT_FALSE(main.Exists(L"acad15"));
    }
  }
}

TEST_F(Installer, InstallingAgainLeavesOneInstallation) {
  MainApplication first;
  MainApplication second;
  ASSERT_EQ(Install(k2017, first.Folder()), 0u);
  ASSERT_EQ(Install(k2017, first.Folder()), 0u);
  ExpectInstalled(k2017, first.Folder());

  // Into another installation: the earlier copy goes.
  ASSERT_EQ(Install(k2017, second.Folder()), 0u);
  ExpectInstalled(k2017, second.Folder());
  EXPECT_FALSE(first.Exists(L"acad15"));
  EXPECT_TRUE(first.Holds(L"Klvdata\\default.dbf"));

  EXPECT_EQ(Uninstall(k2017), 0u);
  ExpectGone(k2017, second.Folder());
  EXPECT_FALSE(second.Exists(L"acad15"));
}

TEST_F(Installer, TheOtherDeliverableIsReplacedSinceBothAreTheSameProgId) {
  MainApplication main;
  main.Add(L"acad15\\vta\\arvelon.mnl");
  ASSERT_EQ(Install(k2017, main.Folder()), 0u);
  ASSERT_EQ(Install(k2018, main.Folder()), 0u);
  ExpectGone(k2017, main.Folder());
  ExpectInstalled(k2018, main.Folder());

  EXPECT_EQ(Uninstall(k2018), 0u);
  ExpectGone(k2018, main.Folder());
  EXPECT_FALSE(KeyExists(L"AcadArvelon.VTAClass"));
  EXPECT_TRUE(main.Holds(L"acad15\\vta\\arvelon.mnl"));
}

TEST_F(Installer, InstallsOnlyIntoTheProgramFolderOfTheMainApplication) {
  // The start-up takes the root to be the program folder without its last
  // 11 characters, "\acad15\vta"; given the root itself, the installer
  // completes it.
  struct Case {
    std::wstring folder;  // below the root
    DWORD exit_code;
  };
  const Case cases[] = {{L"", 0}, {L"\\elders", 2}, {L"\\acad15", 2}, {L"\\acad15\\vta2", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.folder));
    MainApplication main;
    EXPECT_EQ(Install(k2017, main.Root() + c.folder), c.exit_code);
    if (c.exit_code == 0) {
      ExpectInstalled(k2017, main.Folder());
      EXPECT_EQ(Uninstall(k2017), 0u);
    } else {
      EXPECT_FALSE(main.Exists(L"acad15"));
      EXPECT_FALSE(main.Exists(L"elders"));
    }
    ExpectGone(k2017, main.Folder());
  }
}

TEST_F(Installer, AServerThatDoesNotRegisterLeavesNothingInstalled) {
  // The shared ProgID as a volatile key takes no lasting subkey, so the
  // server's registration fails half-way, after its class key.
  HKEY progid = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\AcadArvelon.VTAClass", 0, nullptr,
                      REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &progid, nullptr),
      ERROR_SUCCESS);
  RegCloseKey(progid);

  MainApplication main;
  EXPECT_EQ(Install(k2018, main.Folder()), 3u);
  ExpectGone(k2018, main.Folder());
  EXPECT_FALSE(main.Exists(L"acad15"));
}

TEST_F(Installer, ARunningServerIsNeitherReplacedNorRemoved) {
  MainApplication main;
  ASSERT_EQ(Install(k2017, main.Folder()), 0u);
  IDispatch* object = CreateByProgId();
  ASSERT_NE(object, nullptr);

  EXPECT_EQ(Install(k2017, main.Folder()), 5u);
  EXPECT_EQ(Install(k2018, main.Folder()), 5u);
  Uninstall(k2017);  // its own exit code is lost with the copy it hands over to
  ExpectInstalled(k2017, main.Folder());
  EXPECT_TRUE(fs::exists(fs::path(main.Folder()) / L"AcadArvelon2017.exe"));
  EXPECT_FALSE(fs::exists(fs::path(main.Folder()) / L"AcadArvelon2018.exe"));

  object->Release();
  ASSERT_TRUE(WaitUntilNoProcess(L"AcadArvelon2017.exe"));
  EXPECT_EQ(Uninstall(k2017), 0u);
  ExpectGone(k2017, main.Folder());
}

}  // namespace
