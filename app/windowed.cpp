#include "app/windowed.h"

#include <QEventLoop>

#include "src/base/error.h"

namespace arv::app {

namespace {

bool HaveDisplay() {
#if defined(__unix__) && !defined(__APPLE__)
  // Without a display Qt would end the process itself; an offscreen or
  // other platform named in the environment needs none.
  return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
         !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
  return true;
#endif
}

}  // namespace

std::unique_ptr<QApplication> WindowApplication(int& argc, char** argv, std::ostream& errors) {
  if (!HaveDisplay()) {
    errors << "arvelon: there is no display for the windows; give --script for a session "
              "without windows\n";
    return nullptr;
  }
  auto application = std::make_unique<QApplication>(argc, argv);
  // Dialogs are hidden, not closed: the session decides when it ends.
  QApplication::setQuitOnLastWindowClosed(false);
  qt::UseDialogLook();
  return application;
}

void RunWindowedSession(automation::Server& server, qt::QtWindowing& windows,
                        const std::string& mode, Transcript& transcript,
                        const std::function<bool()>& ended) {
  windows.Connect(server.Events());
  try {
    server.StartArvelon(mode);
  } catch (const base::Error& error) {
    transcript.Event("error", error.what());
  }
  if (ended()) {
    transcript.Raw("ended");
    return;
  }
  if (windows.AnyShown()) {
    QEventLoop loop;
    windows.WhenDone([&loop] { loop.quit(); });
    loop.exec();
    windows.WhenDone(nullptr);
  }
  if (windows.Fault()) std::rethrow_exception(windows.Fault());
}

}  // namespace arv::app
