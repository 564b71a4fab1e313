// The dialogs of another process driven and read back through drive.h
// alone, as arvelon.exe drives the server's: names, texts and lists cross
// the process boundary, actions run the handlers there, and a message box
// that an action opens is found, read and answered while the action waits.
#include <future>

#include "tests/platform/win/ui/view_support.h"

namespace arv::win::ui::testing {
namespace {

class OtherProcess : public ::testing::Test {
 protected:
  OtherProcess() {
    // The build names the program by its Unix path; Wine shows the root as Z:.
    std::wstring command = L"\"Z:" + Wide(ARV_DIALOG_HOST) + L"\"";
    for (auto& c : command) {
      if (c == L'/') c = L'\\';
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process_) != FALSE;
    for (int i = 0; started_ && i < 500 && !Ready(); ++i) Sleep(20);
  }
  ~OtherProcess() override {
    if (!started_) return;
    PostThreadMessageW(process_.dwThreadId, WM_QUIT, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) {
      TerminateProcess(process_.hProcess, 1);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  static bool Ready() {
    HWND tree = drive::FindForm(L"frmArvelon");
    return tree != nullptr && IsWindowVisible(tree);
  }
  static HWND In(const wchar_t* form, const wchar_t* control) {
    return drive::FindControl(drive::FindForm(form), control);
  }

  bool started_ = false;
  PROCESS_INFORMATION process_{};
};

TEST_F(OtherProcess, ReadsAndDrivesItsDialogsThroughWindowMessages) {
  ASSERT_TRUE(started_);
  ASSERT_TRUE(Ready());
  HWND tree = drive::FindForm(L"frmArvelon");
  ASSERT_NE(tree, nullptr);
  DWORD owner = 0;
  GetWindowThreadProcessId(tree, &owner);
  EXPECT_EQ(owner, process_.dwProcessId);
  EXPECT_EQ(Text(tree), "Boom Controle");
  EXPECT_TRUE(Topmost(tree));
  EXPECT_EQ(Send(tree, drive::kTwipsMessage, drive::kWidth), 4175);
  EXPECT_EQ(drive::TabCaptions(In(L"frmArvelon", L"TabStrip")),
            (std::vector<std::wstring>{L"Element", L"Inspectie", L"Details"}));
  HWND wijk = In(L"frmArvelon", L"cboWijk");
  EXPECT_EQ(Entries(wijk, true), (std::vector<host::ListEntry>{{"Centrum", 11}, {"Noord", 12}}));
  EXPECT_EQ(SendMessageW(wijk, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Send(In(L"frmArvelon", L"txtLocatie"), drive::kTwipsMessage, drive::kLeft), 1440);

  // Typing into a combo's edit part, from here, selects the entry it names.
  HWND inspector = In(L"frmArvelon", L"cboInspectieControleur");
  SendMessageW(drive::ComboEdit(inspector), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"de Vries"));
  EXPECT_EQ(SendMessageW(inspector, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Text(inspector), "de Vries");

  HWND accent = In(L"frmBoomColors", L"colAccentueer");
  EXPECT_EQ(Send(accent, drive::kPickColorMessage, 6), drive::kDone);
  EXPECT_EQ(Send(accent, drive::kColorMessage), 6);
  EXPECT_EQ(Send(In(L"frmBoomColors", L"colGezond"), drive::kPickColorMessage, 6), drive::kRefused);
  EXPECT_EQ(Send(In(L"frmArvelon", L"TabStrip"), drive::kSelectTabMessage, 1), drive::kDone);
  EXPECT_EQ(Send(In(L"frmArvelon", L"TabStrip"), drive::kSelectedTabMessage), 1);
  EXPECT_TRUE(StyleHas(In(L"frmArvelon", L"frmInspectie"), WS_VISIBLE));

  // OK with the inspector emptied again: its message comes while the click
  // waits, and the answer lets the click return.
  SendMessageW(drive::ComboEdit(inspector), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  auto click = std::async(std::launch::async, [&] {
    return SendMessageW(In(L"frmArvelon", L"cmdOK"), BM_CLICK, 0, 0);
  });
  HWND box = nullptr;
  for (int i = 0; i < 500 && box == nullptr; ++i) {
    box = drive::FindMessageBox(process_.dwProcessId);
    if (box == nullptr) Sleep(20);
  }
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Narrow(drive::MessageText(box)), "Controleur niet bekend");
  EXPECT_FALSE(drive::IsErrorBox(box));
  EXPECT_EQ(click.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  EXPECT_EQ(click.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(IsWindowVisible(tree)) << "shown again after the failed check";
}

}  // namespace
}  // namespace arv::win::ui::testing
