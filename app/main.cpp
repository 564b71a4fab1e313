// arvelon: the CAD side's stand-in. It opens a DXF drawing as the active
// document, holds the previous selection, calls StartArvelon and runs the
// dialogs (a script with its transcript on standard output, or the real
// windows), then saves the drawing when it changed.
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/drawing_host.h"
#include "app/map_window.h"
#include "app/options.h"
#include "app/real_process.h"
#include "app/script.h"
#include "app/transcript.h"
#include "app/windowed.h"

#include <QTimer>
#include "platform/dxf/drawing_session.h"
#include "platform/dxf/dxf_cad.h"
#include "platform/lists/tree_list_file.h"
#include "platform/os/file_system.h"
#include "platform/picture/picture.h"
#include "platform/settings/settings_file.h"
#include "platform/sqlite/record_sources.h"
#include "src/base/error.h"
#include "src/base/variant.h"

namespace {

using namespace arv;

using app::BadArguments;
using app::Options;

int Run(const Options& o, int& argc, char** argv) {
  app::Transcript transcript(std::cout);

  std::unique_ptr<settings::SettingsFile> settings;
  // The add-on finds the drawing open in the session, or, without one, no
  // CAD program; the one who runs the program hears why.
  app::DrawingHost host(o.login, [] {
    std::cerr << "arvelon: no drawing is open, so the add-on finds no CAD program: give "
                 "--drawing FILE.dxf\n";
  });
  try {
    settings = std::make_unique<settings::SettingsFile>(
        o.settings ? std::filesystem::path(*o.settings) : settings::DefaultSettingsPath());
    // A damaged settings file is reported before the session, never reset.
    settings->GetSetting("AcadArvelon", "Settings", "ColorGezond");
    if (o.drawing) host.Open(std::filesystem::path(*o.drawing));
  } catch (const base::Error& error) {
    std::cerr << "arvelon: " << error.what() << '\n';
    return 2;
  }

  std::ifstream script_file;
  std::istream* script = nullptr;
  if (o.script && *o.script != "-") {
    std::error_code ec;
    if (std::filesystem::is_directory(*o.script, ec)) {
      std::cerr << "arvelon: the script " << *o.script << " is a folder, not a file\n";
      return 2;
    }
    script_file.open(*o.script);
    if (!script_file) {
      std::cerr << "arvelon: cannot read the script " << *o.script << '\n';
      return 2;
    }
    script = &script_file;
  } else if (o.script) {
    script = &std::cin;
  }

  // Without a script the dialogs are real windows.
  std::unique_ptr<QApplication> application;
  std::unique_ptr<qt::QtWindowing> windows;
  if (!o.script) {
    application = app::WindowApplication(argc, argv, std::cerr);
    if (!application) return 2;
    windows = std::make_unique<qt::QtWindowing>();
  }
  // A second session on a drawing works on, but cannot save it.
  const dxf::DrawingSession* session = host.session();
  if (session != nullptr && session->ReadOnly()) {
    std::cerr << "arvelon: " << *o.drawing << " is in use by " << session->holder()->login << " on "
              << session->holder()->machine << " since " << session->holder()->since
              << "; it is opened read-only, and changes to it will not be saved\n";
    if (windows) windows->MsgBox(dxf::ReadOnlyText(*o.drawing, *session->holder()));
  }

  const auto select = [&](std::vector<std::string> handles) { host.Select(std::move(handles)); };
  host.SetPromptSink([&](std::string_view text) { transcript.Event("prompt", text); });
  select(o.select);

  app::TranscriptUi transcript_ui(transcript);
  host::Windowing& ui = windows ? static_cast<host::Windowing&>(*windows) : transcript_ui;
  app::RealProcess process(app::ExecutableFolder(argv[0]), o.now);
  sqlite::RecordSources records(*o.locale);
  // A server that ended itself is started again for the next call, as COM
  // starts the add-on's process anew.
  std::unique_ptr<automation::Server> server;
  const auto current_server = [&]() -> automation::Server& {
    if (!server || process.Ended()) {
      server.reset();
      process.Restart();
      server = std::make_unique<automation::Server>(
          automation::ServerSeams{host, *settings, ui, process, records, *o.locale});
      if (windows) windows->Connect(server->Events());
    }
    return *server;
  };
  current_server();

  int status = 0;
  try {
    if (windows) {
      // The map window: saving is the user's there, as in the CAD program.
      app::MapWindow window(host, *windows, current_server, *o.locale);
      window.on_closed = [&] { QApplication::quit(); };
      window.show();
      QTimer::singleShot(0, &window, [&] {
        window.view().ZoomExtents();
        if (o.mode) window.Call(*o.mode);
      });
      QApplication::exec();
      if (windows->Fault()) std::rethrow_exception(windows->Fault());
    } else {
      app::ScriptRunner runner(app::ScriptSeams{*server, transcript_ui, transcript, select,
                                                [&] { return process.Ended(); }});
      if (o.mode) runner.Run("call " + *o.mode);
      if (process.Ended()) {
        transcript.Raw("ended");
      } else {
        status = runner.RunAll(*script, std::cerr);
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "arvelon: " << error.what() << '\n';
    status = 1;
  }

  // The list does not depend on the drawing file: it is made whatever
  // becomes of the drawing's save.
  if (o.list) {
    if (!server->State().last_drawn) {
      std::cerr << "arvelon: --list: no presentation was drawn in this session\n";
      status = 1;
    } else {
      try {
        lists::WriteTreeList(*o.list, presentation::BuildTreeList(server->State(), *o.locale, ui),
                             *o.locale);
      } catch (const base::Error& error) {
        std::cerr << "arvelon: the list was not made: " << error.what() << '\n';
        status = 1;
      }
    }
  }

  if (host.session() != nullptr && !windows) {
    try {
      host.session()->Save();
    } catch (const base::Error& error) {
      std::cerr << "arvelon: the drawing was not saved: " << error.what() << '\n';
      return 1;
    }
  }
  if (o.picture) {
    std::vector<picture::LegendEntry> legend;
    for (const startup::LegendRow& row : server->State().last_presentation) {
      // Colour 0 (by block) and 256 (by layer) have no swatch of their own.
      const bool own = row.color >= 1 && row.color <= 255;
      legend.push_back({row.label, own ? row.color : 7, row.count});
    }
    try {
      picture::RenderPicture(*o.drawing, *o.picture, legend);
    } catch (const base::Error& error) {
      std::cerr << "arvelon: the picture was not made: " << error.what() << '\n';
      return 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.list && !lists::IsListFile(*options.list)) {
      throw BadArguments("--list takes a .xlsx or a .csv file, not '" + *options.list + "'");
    }
  } catch (const BadArguments& error) {
    std::cerr << "arvelon: " << error.what() << '\n' << app::kUsage;
    return 2;
  }
  return Run(options, argc, argv);
}
