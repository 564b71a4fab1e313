// arvelon.exe: the CAD side's stand-in on Windows. It opens the drawing as
// the running CAD program's active document (an object in the running
// object table), creates the add-on's class by its ProgID, so COM starts the
// real server, and carries out a script against it: calls, and the user's
// input as window messages to the server's real windows. The command line,
// script, transcript and exit statuses are those of the Linux program.
#include <fcntl.h>
#include <io.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/drawing_host.h"
#include "app/options.h"
#include "app/script_line.h"
#include "app/transcript.h"
#include "app/win/arvelon/server_session.h"
#include "platform/dxf/drawing_session.h"
#include "platform/settings/file_format.h"
#include "platform/settings/settings_file.h"
#include "platform/win/apartment.h"
#include "platform/win/cad_stand_in/cad_stand_in.h"
#include "platform/win/registry_settings.h"
#include "platform/win/wide.h"
#include "platform/win/windows_api.h"
#include "src/base/error.h"

// After windows.h, which it needs.
#include <shellapi.h>

namespace {

using namespace arv;
namespace fs = std::filesystem;

constexpr char kApplication[] = "AcadArvelon";

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::wstring SettingsKey(const std::string& application) {
  return std::wstring(win::kSettingsRoot) + L"\\" + win::Wide(application);
}

// --settings: the file stands for the user's registry key during the
// session. Its values go into the key (emptied first, so nothing of an
// earlier session counts) and what the session stored comes back.
class SettingsBridge {
 public:
  explicit SettingsBridge(fs::path file) : file_(std::move(file)) {
    std::string text;
    if (fs::exists(file_)) {
      std::ifstream in(file_, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    sections_ = settings::ParseSettings(text, win::Narrow(file_.wstring()));
    applications_.push_back(kApplication);
    for (const settings::Section& section : sections_) {
      if (std::find(applications_.begin(), applications_.end(), section.application) ==
          applications_.end()) {
        applications_.push_back(section.application);
      }
    }
    for (const std::string& application : applications_) {
      RegDeleteTreeW(HKEY_CURRENT_USER, SettingsKey(application).c_str());
    }
    win::RegistrySettings registry;
    for (const settings::Section& section : sections_) {
      std::vector<host::Setting> values;
      for (const settings::Entry& entry : section.entries) values.push_back({entry.key, entry.value});
      registry.SaveSettings(section.application, section.section, values);
    }
  }

  // Every value the key holds now, back into the file.
  void Back() {
    settings::SettingsFile file(file_);
    for (const std::string& application : applications_) {
      HKEY key = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKey(application).c_str(), 0, KEY_READ, &key) !=
          ERROR_SUCCESS) {
        continue;
      }
      wchar_t section[256];
      for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, section, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
          break;
        }
        std::vector<host::Setting> values = ValuesOf(key, section);
        if (!values.empty()) file.SaveSettings(application, win::Narrow(section), values);
      }
      RegCloseKey(key);
    }
  }

 private:
  static std::vector<host::Setting> ValuesOf(HKEY parent, const wchar_t* section) {
    std::vector<host::Setting> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, section, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    for (DWORD i = 0;; ++i) {
      wchar_t name[256];
      DWORD name_length = 256;
      DWORD type = 0;
      DWORD size = 0;
      if (RegEnumValueW(key, i, name, &name_length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        break;
      }
      std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
      name_length = 256;
      size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
      if (RegEnumValueW(key, i, name, &name_length, nullptr, &type,
                        reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS ||
          type != REG_SZ) {
        continue;
      }
      data.resize(size / sizeof(wchar_t));
      while (!data.empty() && data.back() == L'\0') data.pop_back();
      values.push_back({win::Narrow(name), win::Narrow(data)});
    }
    RegCloseKey(key);
    return values;
  }

  fs::path file_;
  std::vector<settings::Section> sections_;
  std::vector<std::string> applications_;
};

int Run(const app::Options& o) {
  if (o.picture || o.list) {
    std::cerr << "arvelon: --picture and --list are made by the Linux program only\n";
    return 2;
  }
  if (!o.script) {
    std::cerr << "arvelon: the Windows build runs scripts only: give --script FILE or --script -\n";
    return 2;
  }
  const win::Apartment apartment;
  app::Transcript transcript(std::cout);

  std::unique_ptr<SettingsBridge> settings;
  app::DrawingHost host(o.login, [] {});
  std::ifstream script_file;
  std::istream* script = &std::cin;
  try {
    if (o.settings) settings = std::make_unique<SettingsBridge>(PathOf(*o.settings));
    if (o.drawing) host.Open(PathOf(*o.drawing));
    if (*o.script != "-") {
      std::error_code ec;
      if (fs::is_directory(PathOf(*o.script), ec)) {
        std::cerr << "arvelon: the script " << *o.script << " is a folder, not a file\n";
        return 2;
      }
      script_file.open(PathOf(*o.script), std::ios::binary);
      if (!script_file) {
        std::cerr << "arvelon: cannot read the script " << *o.script << '\n';
        return 2;
      }
      script = &script_file;
    }
  } catch (const base::Error& error) {
    std::cerr << "arvelon: " << error.what() << '\n';
    return 2;
  }
  if (!o.drawing) {
    std::cerr << "arvelon: no drawing is open, so the add-on finds no CAD program: give "
                 "--drawing FILE.dxf\n";
  }
  const dxf::DrawingSession* session = host.session();
  if (session != nullptr && session->ReadOnly()) {
    std::cerr << "arvelon: " << *o.drawing << " is in use by " << session->holder()->login << " on "
              << session->holder()->machine << " since " << session->holder()->since
              << "; it is opened read-only, and changes to it will not be saved\n";
  }
  host.SetPromptSink([&](std::string_view text) { transcript.Event("prompt", text); });
  host.Select(o.select);

  int status = 0;
  try {
    // The running CAD program, while there is a drawing.
    std::unique_ptr<win::RunningCad> running;
    if (host.cad() != nullptr) {
      running = std::make_unique<win::RunningCad>(host.GetObject("AutoCAD.Application"));
    }
    win_stand_in::ServerStart start;
    start.locale = o.locale_name;
    // Started by hand, the server takes the Linux program's default locale;
    // started by COM, Windows' regional settings, as at a site.
    if (!start.locale && o.now_text) start.locale = "nl-NL";
    start.now = o.now_text;
    win_stand_in::ServerSession server(
        transcript, [&](std::vector<std::string> handles) { host.Select(std::move(handles)); },
        start);
    const auto ended = [&] { transcript.Raw("ended"); };
    if (o.mode) server.Carry(app::ParseScriptLine("call " + *o.mode));
    if (server.Ended()) {
      ended();
    } else {
      status = app::RunScript(*script, std::cerr, server, ended);
    }
    server.End();
  } catch (const std::exception& error) {
    std::cerr << "arvelon: " << error.what() << '\n';
    status = 1;
  }

  if (settings) {
    try {
      settings->Back();
    } catch (const base::Error& error) {
      std::cerr << "arvelon: the settings were not written back: " << error.what() << '\n';
      status = 1;
    }
  }
  if (host.session() != nullptr) {
    try {
      host.session()->Save();
    } catch (const base::Error& error) {
      std::cerr << "arvelon: the drawing was not saved: " << error.what() << '\n';
      return 1;
    }
  }
  return status;
}

}  // namespace

int main() {
  // The transcript's lines end in a line feed alone, as on Linux.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(win::Narrow(list[i]));
  LocalFree(list);
  app::Options options;
  try {
    options = app::ParseOptions(args);
  } catch (const app::BadArguments& error) {
    std::cerr << "arvelon: " << error.what() << '\n' << app::kUsage;
    return 2;
  }
  try {
    return Run(options);
  } catch (const std::exception& error) {
    std::cerr << "arvelon: " << error.what() << '\n';
    return 1;
  }
}
