// The settings store in the registry, where the CAD side's own macros keep
// theirs: under HKEY_CURRENT_USER\Software\VB and VBA Program Settings, a key
// per application with a key per section below it, each value a REG_SZ text.
#pragma once

#include "src/host/settings.h"

namespace arv::win {

inline constexpr wchar_t kSettingsRoot[] = L"Software\\VB and VBA Program Settings";

class RegistrySettings : public host::SettingsStore {
 public:
  std::string GetSetting(std::string_view application, std::string_view section,
                         std::string_view key) override;
  // The registry cannot write several values as one: each value is written
  // in turn, and the first that fails raises the error with the others
  // before it already stored.
  void SaveSettings(std::string_view application, std::string_view section,
                    std::span<const host::Setting> settings) override;
};

}  // namespace arv::win
