/*
 * SettingsFile holds no values in memory: GetSetting and SaveSettings each load and parse the
 * whole file, and a save applies its batch with SetEntry and then writes the formatted text
 * through os::ReplaceFile. DefaultSettingsPath picks the file from the environment through an
 * Environment function, which lets a test supply its own variables in place of the process's.
 */
#include "platform/settings/settings_file.h"

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include "platform/os/replace_file.h"
#include "platform/settings/file_format.h"
#include "src/base/error.h"

namespace arv::settings {

namespace fs = std::filesystem;

namespace {

std::string Shown(const fs::path& path) {
  return path.string();
}

fs::path PathFromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

// A file that does not exist reads as no sections, so reads return the empty text and the first
// save creates the file. Anything else that is not a regular file is an error. System errors are
// rewrapped with the path, while parse errors pass through already naming the file and line.
std::vector<Section> Load(os::FileSystem& files, const fs::path& file) {
  try {
    const std::optional<os::FileInfo> info = files.Info(file);
    if (!info) return {};
    if (!info->regular) {
      throw base::Error("cannot read the settings file " + Shown(file) + ": it is not a file");
    }
    os::Fingerprint ignored;
    return ParseSettings(os::ReadFile(files, file, ignored), Shown(file));
  } catch (const os::SystemError& error) {
    throw base::Error("cannot read the settings file " + Shown(file) + ": " + error.what());
  }
}

std::optional<std::string> ProcessEnvironment(const char* name) {
#ifdef _WIN32
  std::wstring wide_name(name, name + std::strlen(name));
  // A zero-sized buffer makes the call return the size the value needs, its terminator included; 0
  // is taken as not set. The second call returns the length without the terminator, so the resize
  // drops it.
  const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
  return os::Utf8(value);
#else
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
#endif
}

}  // namespace

SettingsFile::SettingsFile(fs::path file, os::FileSystem& files)
    : file_(std::move(file)), files_(files) {}

std::string SettingsFile::GetSetting(std::string_view application, std::string_view section,
                                     std::string_view key) {
  std::vector<Section> sections = Load(files_, file_);
  const Entry* entry = FindEntry(sections, application, section, key);
  return entry == nullptr ? std::string() : entry->value;
}

void SettingsFile::SaveSettings(std::string_view application, std::string_view section,
                                std::span<const host::Setting> settings) {
  // Reloads before saving, so values that another session wrote in the meantime survive this
  // batch.
  std::vector<Section> sections = Load(files_, file_);
  for (const host::Setting& setting : settings) {
    SetEntry(sections, application, section, setting.key, setting.value);
  }
  std::error_code ec;
  // If the folder already exists, create_directories leaves ec clear.
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  if (ec) {
    throw base::Error("saving the settings file " + Shown(file_) +
                      " failed: cannot make its folder: " + ec.message());
  }
  os::SweepTemporaries(files_, os::FolderOf(file_));
  const std::string text = FormatSettings(sections);
  os::ReplaceFile(
      files_, file_, [&text](const os::Sink& sink) { sink(text); }, "the settings file");
}

fs::path DefaultSettingsPath() {
  return DefaultSettingsPath(ProcessEnvironment);
}

fs::path DefaultSettingsPath(const Environment& environment) {
  // An empty variable counts as unset, so an empty HOME falls through to the password database.
  const auto set = [&](const char* name) -> std::optional<std::string> {
    std::optional<std::string> value = environment(name);
    if (value && value->empty()) return std::nullopt;
    return value;
  };
#ifdef _WIN32
  if (const auto appdata = set("APPDATA")) {
    return PathFromUtf8(*appdata) / "Arvelon" / "settings.ini";
  }
  throw base::Error("cannot find the settings folder: APPDATA is not set");
#else
  // The XDG base-directory rules ignore relative paths.
  if (const auto config = set("XDG_CONFIG_HOME"); config && config->front() == '/') {
    return PathFromUtf8(*config) / "arvelon" / "settings.ini";
  }
  std::optional<std::string> home = set("HOME");
  if (!home) {
    // When HOME is unset or empty, the user's home folder from the password database is used,
    // unless it is empty too.
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
      if (*user->pw_dir != '\0') home = std::string(user->pw_dir);
    }
  }
  if (!home) throw base::Error("cannot find the settings folder: HOME is not set");
  return PathFromUtf8(*home) / ".config" / "arvelon" / "settings.ini";
#endif
}

}  // namespace arv::settings
