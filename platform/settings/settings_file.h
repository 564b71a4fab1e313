// The settings store on a per-user text file, standing in for the Windows
// per-user registry: values by application, section and key, names compared
// without regard to letter case, a missing value read as the empty text.
//
// Every call reads the file afresh and every save rewrites it whole, so two
// sessions of the same user see each other's values as they would in the
// registry. A file that cannot be read or does not parse is an error naming
// the file and line; it is never replaced by an empty one.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/os/file_system.h"
#include "src/host/settings.h"

namespace arv::settings {

class SettingsFile : public host::SettingsStore {
 public:
  explicit SettingsFile(std::filesystem::path file, os::FileSystem& files = os::FileSystem::Real());

  const std::filesystem::path& Path() const { return file_; }

  std::string GetSetting(std::string_view application, std::string_view section,
                         std::string_view key) override;
  // One replacement of the file for the whole batch (os::ReplaceFile), so
  // the file holds all of it or none; makes the folder when it is missing
  // and keeps the mode of an existing file. Temporary files of killed saves
  // in the folder go first.
  void SaveSettings(std::string_view application, std::string_view section,
                    std::span<const host::Setting> settings) override;

 private:
  std::filesystem::path file_;
  os::FileSystem& files_;
};

// An environment variable's value, none when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// The file a user's settings live in when the program is given none:
// %APPDATA%\Arvelon\settings.ini on Windows; elsewhere
// $XDG_CONFIG_HOME/arvelon/settings.ini, else ~/.config/arvelon/settings.ini.
// Raises an error when the environment names no such folder.
std::filesystem::path DefaultSettingsPath();
std::filesystem::path DefaultSettingsPath(const Environment& environment);

}  // namespace arv::settings
