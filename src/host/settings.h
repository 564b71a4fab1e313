// The per-user settings store, by application, section and key. A missing
// value reads as the empty text.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace arv::host {

struct Setting {
  std::string key;
  std::string value;
};

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual std::string GetSetting(std::string_view application, std::string_view section,
                                 std::string_view key) = 0;
  // Stores every value of the batch or, where the store can promise it,
  // none: a file store replaces its file once, so an interrupted save never
  // leaves some of the values new and some old.
  virtual void SaveSettings(std::string_view application, std::string_view section,
                            std::span<const Setting> settings) = 0;

  void SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                   std::string_view value) {
    const Setting one{std::string(key), std::string(value)};
    SaveSettings(application, section, std::span<const Setting>(&one, 1));
  }
};

}  // namespace arv::host
