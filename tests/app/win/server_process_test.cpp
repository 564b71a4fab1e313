#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/wide.h"
#include "platform/win/windows_api.h"
#include "tests/platform/win/cad_apartment.h"
#include "tests/support/win_servers.h"
#include "vta.h"  // the interface of AcadArvelon2017, as widl declares it

namespace {

using arv::test_support::DefaultValue;
using arv::test_support::Identifiers;
using arv::test_support::KeyExists;
using arv::test_support::KeysOf;
using arv::test_support::Outcome;
using arv::test_support::ProcessesNamed;
using arv::test_support::RunProgram;
using arv::test_support::StartArvelon;
using arv::test_support::Text;
using arv::test_support::WaitUntilNoProcess;
using arv::test_support::WindowsPath;

struct Deliverable {
  const char* name;
  std::wstring path;
};

const Deliverable k2017{"AcadArvelon2017", WindowsPath(ARV_SERVER_2017)};
const Deliverable k2018{"AcadArvelon2018", WindowsPath(ARV_SERVER_2018)};

Identifiers IdentifiersOf(const Deliverable& deliverable) {
  return arv::test_support::IdentifiersOf(deliverable.path);
}

// Answers the message boxes of the named program with OK, keeping their
// texts, for as long as it lives.
class MessageBoxAnswerer {
 public:
  explicit MessageBoxAnswerer(std::wstring exe)
      : exe_(std::move(exe)), thread_([this] { Loop(); }) {}
  ~MessageBoxAnswerer() {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::string> Texts() {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  struct Search {
    DWORD process;
    HWND found;
  };
  void Loop() {
    while (!stop_) {
      HWND box = FindBox();
      if (box != nullptr) {
        wchar_t text[1024] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 1024);
        {
          std::lock_guard lock(mutex_);
          texts_.push_back(arv::win::Narrow(text));
        }
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        while (!stop_ && IsWindow(box)) Sleep(20);
      }
      Sleep(20);
    }
  }
  HWND FindBox() const {
    HWND box = nullptr;
    while ((box = FindWindowExW(nullptr, box, L"#32770", L"AcadArvelon")) != nullptr) {
      DWORD process = 0;
      GetWindowThreadProcessId(box, &process);
      if (ProcessName(process) == exe_) return box;
    }
    return nullptr;
  }
  static std::wstring ProcessName(DWORD id) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::wstring name;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
      if (entry.th32ProcessID == id) name = entry.szExeFile;
    }
    CloseHandle(snapshot);
    return name;
  }

  std::wstring exe_;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::vector<std::string> texts_;
  std::thread thread_;
};

// A copy of AcadArvelon2017.exe in a folder of its own (made, with its
// parents, under C:\\), registered from there for as long as it lives.
class InstalledCopy {
 public:
  explicit InstalledCopy(std::vector<std::wstring> folders) : folders_(std::move(folders)) {
    for (const std::wstring& folder : folders_) CreateDirectoryW(folder.c_str(), nullptr);
    path_ = folders_.back() + L"\\AcadArvelon2017.exe";
    EXPECT_TRUE(CopyFileW(k2017.path.c_str(), path_.c_str(), FALSE));
    EXPECT_EQ(RunProgram(path_, L"/RegServer"), 0u);
  }
  ~InstalledCopy() {
    EXPECT_EQ(RunProgram(path_, L"/UnregServer"), 0u);
    DeleteFileW(path_.c_str());
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) RemoveDirectoryW(it->c_str());
  }
  InstalledCopy(const InstalledCopy&) = delete;
  InstalledCopy& operator=(const InstalledCopy&) = delete;

 private:
  std::vector<std::wstring> folders_;
  std::wstring path_;
};

class ServerProcess : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  void TearDown() override {
    RunProgram(k2017.path, L"/UnregServer");
    RunProgram(k2018.path, L"/UnregServer");
    CoUninitialize();
  }

  static IDispatch* Create() { return arv::test_support::CreateByProgId(); }
};

TEST_F(ServerProcess, EachDeliverableHasIdentifiersOfItsOwn) {
  const Identifiers a = IdentifiersOf(k2017);
  const Identifiers b = IdentifiersOf(k2018);
  for (const GUID* guid : {&a.libid, &a.iid, &a.clsid, &b.libid, &b.iid, &b.clsid}) {
    EXPECT_NE(*guid, GUID_NULL);
  }
  EXPECT_NE(a.libid, b.libid);
  EXPECT_NE(a.iid, b.iid);
  EXPECT_NE(a.clsid, b.clsid);
}

TEST_F(ServerProcess, RegisterAndUnregisterLeaveNoKeyBehind) {
  const Identifiers a = IdentifiersOf(k2017);
  const Identifiers b = IdentifiersOf(k2018);
  ASSERT_EQ(RunProgram(k2017.path, L"/RegServer"), 0u);
  EXPECT_EQ(DefaultValue(L"CLSID\\" + Text(a.clsid) + L"\\LocalServer32"),
            L"\"" + k2017.path + L"\"");
  EXPECT_EQ(DefaultValue(L"CLSID\\" + Text(a.clsid) + L"\\ProgID"), L"AcadArvelon.VTAClass");
  EXPECT_EQ(DefaultValue(L"AcadArvelon.VTAClass\\CLSID"), Text(a.clsid));
  EXPECT_EQ(DefaultValue(L"TypeLib\\" + Text(a.libid) + L"\\1.0\\0\\win32"), k2017.path);
  EXPECT_EQ(DefaultValue(L"Interface\\" + Text(a.iid) + L"\\ProxyStubClsid32"),
            L"{00020424-0000-0000-C000-000000000046}");

  // The ProgID is shared: the deliverable registered last owns it, and
  // unregistering the other one leaves it alone.
  ASSERT_EQ(RunProgram(k2018.path, L"-regserver"), 0u);
  EXPECT_EQ(DefaultValue(L"AcadArvelon.VTAClass\\CLSID"), Text(b.clsid));
  ASSERT_EQ(RunProgram(k2017.path, L"/UnregServer"), 0u);
  EXPECT_EQ(DefaultValue(L"AcadArvelon.VTAClass\\CLSID"), Text(b.clsid));
  for (const std::wstring& key : KeysOf(a)) EXPECT_FALSE(KeyExists(key)) << arv::win::Narrow(key);
  for (const std::wstring& key : KeysOf(b)) EXPECT_TRUE(KeyExists(key)) << arv::win::Narrow(key);

  ASSERT_EQ(RunProgram(k2018.path, L"/UnregServer"), 0u);
  EXPECT_FALSE(KeyExists(L"AcadArvelon.VTAClass"));
  for (const std::wstring& key : KeysOf(b)) EXPECT_FALSE(KeyExists(key)) << arv::win::Narrow(key);
  // A second unregistration finds nothing to remove and is no failure.
  EXPECT_EQ(RunProgram(k2018.path, L"/UnregServer"), 0u);

  EXPECT_EQ(RunProgram(k2017.path, L""), 2u);
  EXPECT_EQ(RunProgram(k2017.path, L"/Install"), 2u);
}

TEST_F(ServerProcess, OnAcadLoadReturnsEmptyAndTheServerEndsWithItsLastClient) {
  ASSERT_EQ(RunProgram(k2018.path, L"/RegServer"), 0u);
  IDispatch* object = Create();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(ProcessesNamed(L"AcadArvelon2018.exe"), 1);

  // No CAD program runs and no database exists here: a call that reached
  // either would fail.
  const Outcome outcome = StartArvelon(object, L"OnAcadLoad");
  EXPECT_EQ(outcome.result, S_OK);
  EXPECT_EQ(outcome.type, VT_EMPTY);

  // A second client is served by the same process.
  IDispatch* second = Create();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(StartArvelon(second, L"OnAcadLoad").result, S_OK);
  EXPECT_EQ(ProcessesNamed(L"AcadArvelon2018.exe"), 1);
  second->Release();
  EXPECT_EQ(ProcessesNamed(L"AcadArvelon2018.exe"), 1);

  object->Release();
  EXPECT_TRUE(WaitUntilNoProcess(L"AcadArvelon2018.exe"));
}

TEST_F(ServerProcess, AnErrorEndingTheCallReachesTheClientWithItsNumberAndText) {
  ASSERT_EQ(RunProgram(k2017.path, L"/RegServer"), 0u);
  IDispatch* object = Create();
  ASSERT_NE(object, nullptr);

  // No CAD program runs: the start-up cannot attach to it.
  const Outcome outcome = StartArvelon(object, L"AlleBomen");
  EXPECT_EQ(outcome.result, DISP_E_EXCEPTION);
  EXPECT_EQ(outcome.scode, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 429));
  EXPECT_EQ(outcome.source, L"AcadArvelon");
  EXPECT_NE(outcome.description.find(L"can't create object"), std::wstring::npos)
      << arv::win::Narrow(outcome.description);

  // Early-bound through the dual interface: the same failure code, and an
  // object that says it sets the error object (Wine's COM does not carry
  // that object between processes, so its text is judged late-bound above).
  _VTAClass* dual = nullptr;
  ASSERT_EQ(object->QueryInterface(IdentifiersOf(k2017).iid, reinterpret_cast<void**>(&dual)),
            S_OK);
  BSTR word = SysAllocString(L"AlleBomen");
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(dual->StartArvelon(word, &result), MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 429));
  SysFreeString(word);
  ISupportErrorInfo* support = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)),
            S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IdentifiersOf(k2017).iid), S_OK);
  support->Release();
  word = SysAllocString(L"OnAcadLoad");
  EXPECT_EQ(dual->StartArvelon(word, &result), S_OK);
  EXPECT_EQ(V_VT(&result), VT_EMPTY);
  SysFreeString(word);
  dual->Release();

  // The process and the object stay for the next call.
  EXPECT_EQ(StartArvelon(object, L"OnAcadLoad").result, S_OK);
  object->Release();
  EXPECT_TRUE(WaitUntilNoProcess(L"AcadArvelon2017.exe"));
}

TEST_F(ServerProcess, AFailedStartUpEndsTheServerProcessAfterItsMessage) {
  // A program folder too short to hold "\acad15\vta" names no installation.
  const InstalledCopy copy({L"C:\\v"});

  arv::test_support::CadApartment cad;
  cad.doc().SetVariable("LoginName", "Jansen");
  IDispatch* object = Create();
  ASSERT_NE(object, nullptr);
  std::vector<std::string> messages;
  Outcome outcome;
  {
    MessageBoxAnswerer answerer(L"AcadArvelon2017.exe");
    outcome = StartArvelon(object, L"AlleBomen");
    messages = answerer.Texts();
  }
  // The process ended inside the call: the client sees the connection go,
  // not an error of the call.
  EXPECT_TRUE(FAILED(outcome.result));
  EXPECT_NE(outcome.result, DISP_E_EXCEPTION);
  EXPECT_EQ(messages,
            std::vector<std::string>{"Installatiemap niet te bepalen uit de programmamap 'C:\\v'"});
  EXPECT_TRUE(WaitUntilNoProcess(L"AcadArvelon2017.exe"));
  object->Release();
}

TEST_F(ServerProcess, ACallReachesTheDatabaseThroughOdbc) {
  // An installation's program folder, with no database driver for its
  // users table: the driver manager's refusal ends the call, not the process.
  const InstalledCopy copy(
      {L"C:\\arv-odbc", L"C:\\arv-odbc\\acad15", L"C:\\arv-odbc\\acad15\\vta"});

  arv::test_support::CadApartment cad;
  cad.doc().SetVariable("LoginName", "Jansen");
  IDispatch* object = Create();
  ASSERT_NE(object, nullptr);
  const Outcome outcome = StartArvelon(object, L"BoomEigenschappen");
  EXPECT_EQ(outcome.result, DISP_E_EXCEPTION);
  EXPECT_NE(outcome.description.find(L"C:\\arv-odbc\\Klvdata"), std::wstring::npos)
      << arv::win::Narrow(outcome.description);
  EXPECT_EQ(ProcessesNamed(L"AcadArvelon2017.exe"), 1);
  object->Release();
  EXPECT_TRUE(WaitUntilNoProcess(L"AcadArvelon2017.exe"));
}

}  // namespace
