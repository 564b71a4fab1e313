// The settings store for unit tests: a map, keys regardless of letter case.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "src/base/variant.h"
#include "src/host/settings.h"

namespace arv::doubles {

class MemorySettings : public host::SettingsStore {
 public:
  // Keys are the lower-cased (application, section, key) triple, so a test writing here directly
  // must use lower case or GetSetting misses it.
  std::map<std::tuple<std::string, std::string, std::string>, std::string> values;

  std::string GetSetting(std::string_view application, std::string_view section,
                         std::string_view key) override {
    auto it = values.find(Key(application, section, key));
    // A key never saved reads as an empty string, the same as one saved empty.
    return it == values.end() ? std::string() : it->second;
  }
  void SaveSettings(std::string_view application, std::string_view section,
                    std::span<const host::Setting> settings) override {
    for (const host::Setting& setting : settings) {
      // A later save overwrites, and keys differing only in case share one entry, e.g. "Wijk" and
      // "WIJK".
      values[Key(application, section, setting.key)] = setting.value;
    }
  }

 private:
  static std::tuple<std::string, std::string, std::string> Key(std::string_view a,
                                                               std::string_view s,
                                                               std::string_view k) {
    return {base::LCase(a), base::LCase(s), base::LCase(k)};
  }
};

}  // namespace arv::doubles
