// A session in real windows: the program's Qt application, and one call of
// StartArvelon whose dialogs then live in their windows until none of them
// is shown any more.
#pragma once

#include <QApplication>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/transcript.h"
#include "platform/qt/qt_windowing.h"
#include "src/automation/server.h"

namespace arv::app {

// The application of a windowed session, with the dialogs' look. Null,
// with the reason on `errors`, when there is no display to show windows on.
std::unique_ptr<QApplication> WindowApplication(int& argc, char** argv, std::ostream& errors);

// One call of StartArvelon(mode) with the windows as the server's
// windowing; an error the call returns goes to the transcript as "error:",
// the server ending itself as "ended". Then the windows run until none is
// shown. A fault of the program in an event of a window is raised here.
void RunWindowedSession(automation::Server& server, qt::QtWindowing& windows,
                        const std::string& mode, Transcript& transcript,
                        const std::function<bool()>& ended);

}  // namespace arv::app
