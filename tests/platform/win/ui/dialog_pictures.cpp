// Pictures of the dialogs as Windows draws them, for the README: the tree
// dialog on two tabs, the species search, the colours dialog, the colour
// palette and a question, each taken from the screen as a BMP file. It needs
// a display (dialog_pictures.sh runs it under Wine in an X server of its own).
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/win/ui/color_box.h"
#include "tests/platform/win/ui/view_support.h"

namespace arv::win::ui::testing {
namespace {

std::string folder;

// Lets every window paint what it shows.
void Settle() {
  const DWORD until = GetTickCount() + 700;
  while (GetTickCount() < until) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
}

// The screen's pixels under the window, frame and all, as a BMP file.
void Take(HWND window, const std::string& name) {
  RECT rect;
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  SelectObject(memory, old);
  const DWORD row = static_cast<DWORD>((width * 3 + 3) & ~3);
  const DWORD size = row * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + size;
  std::ofstream out(folder + "\\" + name + ".bmp", std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
  out.write(static_cast<const char*>(bits), size);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  std::printf("%s %dx%d\n", name.c_str(), width, height);
}

void TakeForm(const host::Form& form, const std::string& name) {
  HWND window = drive::FindForm(Wide(form.Name()));
  SetForegroundWindow(window);
  Settle();
  Take(window, name);
}

// Takes the question while it is open, then answers No.
void CALLBACK TakeQuestion(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = drive::FindMessageBox(GetCurrentProcessId());
  if (box == nullptr) return;
  KillTimer(nullptr, timer);
  Settle();
  Take(box, "question-win");
  SendMessageW(GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
}

int Run() {
  Session session;
  automation::Server& server = session.server;

  server.State().StartArg = "BoomControleBeheer";
  dialog::FrmArvelon& tree = server.frmArvelon();
  FillTreeDialog(tree);
  tree.SetCaption("Boom Controle");
  tree.pop_up();
  TakeForm(tree, "frmArvelon-win");
  Send(drive::FindControl(drive::FindForm(L"frmArvelon"), L"TabStrip"), drive::kSelectTabMessage,
       1);
  TakeForm(tree, "frmArvelon-second-tab-win");
  session.ui.Hide(tree);

  dialog::FrmSelect& search = server.FrmSelect();
  try {
    // The search itself asks the database, which no driver serves here.
    search.TxtSearch.SetText("Tilia");
  } catch (const std::exception&) {
  }
  for (const char* found : {"Tilia cordata", "Tilia platyphyllos", "Tilia tomentosa"}) {
    search.LstResult.AddItem(found);
  }
  search.LstResult.SetListIndex(1);
  session.ui.SetTopmost(search);
  session.ui.Show(search);
  TakeForm(search, "FrmSelect-win");
  session.ui.Hide(search);

  server.State().StartArg = "DateProblemen";
  presentation::FrmBoomColors& colours = server.frmBoomColors();
  colours.pop_up();
  TakeForm(colours, "frmBoomColors-win");
  HWND box = drive::FindControl(drive::FindForm(L"frmBoomColors"), L"colNietGecontroleerd");
  SetFocus(box);
  SendMessageW(box, WM_KEYDOWN, VK_F4, 0);
  Settle();
  Take(OpenPalette(box), "colour-palette-win");
  SendMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);

  SetTimer(nullptr, 0, 300, TakeQuestion);
  session.ui.AskYesNo("Er is vandaag al een controle ingevoerd, wilt u deze wijzigen?");
  return 0;
}

}  // namespace
}  // namespace arv::win::ui::testing

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: arv_win_dialog_pictures FOLDER\n");
    return 2;
  }
  arv::win::ui::testing::folder = argv[1];
  return arv::win::ui::testing::Run();
}
