// The tree dialog (inspection mode) and the colours dialog of a server
// shown in a process of their own, for the test that drives them from
// another process as arvelon.exe does. Runs until its thread is told to
// quit.
#include "tests/platform/win/ui/view_support.h"

int main() {
  using namespace arv::win::ui::testing;
  Session session;
  arv::automation::Server& server = session.server;
  // The word of the latest call is the one OK works for.
  server.State().StartArg = "AlleBomen";
  server.frmBoomColors().pop_up();
  server.State().StartArg = "BoomControleBeheer";
  arv::dialog::FrmArvelon& tree = server.frmArvelon();
  FillTreeDialog(tree);
  tree.SetCaption("Boom Controle");
  tree.pop_up();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (session.ui.IsDialogMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
