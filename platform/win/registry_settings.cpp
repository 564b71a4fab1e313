/*
 * Reads and writes text settings as registry values under HKEY_CURRENT_USER, at kSettingsRoot with
 * the application and the section as subkeys. GetSetting returns an empty text when the key or the
 * value is missing, and raises base::Error for other failures or for a value that is not text.
 * SaveSettings creates the key as needed and writes a whole batch. Key closes each opened handle
 * on every way out.
 */
#include "platform/win/registry_settings.h"

#include <cstring>
#include <utility>
#include <vector>

#include "platform/win/wide.h"
#include "platform/win/windows_api.h"
#include "src/base/error.h"

namespace arv::win {

namespace {

std::wstring KeyPath(std::string_view application, std::string_view section) {
  return std::wstring(kSettingsRoot) + L"\\" + Wide(application) + L"\\" + Wide(section);
}

class Key {
 public:
  explicit Key(HKEY key) : key_(key) {}
  ~Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_;
};

// The message is the caller's description followed by the system's text for the status.
[[noreturn]] void Fail(const std::string& what, LSTATUS status) {
  throw base::Error(what + ": " + SystemMessage(static_cast<unsigned long>(status)));
}

}  // namespace

std::string RegistrySettings::GetSetting(std::string_view application, std::string_view section,
                                         std::string_view key) {
  HKEY opened = nullptr;
  const std::wstring path = KeyPath(application, section);
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &opened);
  // A missing section reads as an empty text, the same as a missing value.
  if (status == ERROR_FILE_NOT_FOUND) return {};
  if (status != ERROR_SUCCESS) Fail("Kan de instellingen niet lezen", status);
  const Key guard(opened);

  const std::wstring name = Wide(key);
  // The value may grow between asking its size and reading it.
  std::vector<BYTE> data(256);
  DWORD type = 0;
  for (;;) {
    DWORD size = static_cast<DWORD>(data.size());
    // Each pass offers the whole buffer. On ERROR_MORE_DATA, size holds the bytes needed, and one
    // extra wchar_t of room is added before the retry, e.g. 600 bytes needed give a 602-byte
    // buffer.
    status = RegQueryValueExW(opened, name.c_str(), nullptr, &type, data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      data.resize(size + sizeof(wchar_t));
      continue;
    }
    if (status == ERROR_FILE_NOT_FOUND) return {};
    if (status != ERROR_SUCCESS)
      Fail("Kan instelling '" + std::string(key) + "' niet lezen", status);
    data.resize(size);
    break;
  }
  // REG_EXPAND_SZ values are returned as stored, with their variables not expanded.
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    throw base::Error("Instelling '" + std::string(key) + "' in het register is geen tekst");
  }
  // A stored text need not end in a zero; one that does ends there.
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
  const std::size_t end = text.find(L'\0');
  if (end != std::wstring::npos) text.resize(end);
  return Narrow(text);
}

void RegistrySettings::SaveSettings(std::string_view application, std::string_view section,
                                    std::span<const host::Setting> settings) {
  // Every text is converted before the first is written, so a text that is
  // no valid UTF-8 stores none of the batch.
  std::vector<std::pair<std::wstring, std::wstring>> values;
  values.reserve(settings.size());
  for (const host::Setting& setting : settings) {
    values.emplace_back(Wide(setting.key), Wide(setting.value));
  }

  HKEY created = nullptr;
  const std::wstring path = KeyPath(application, section);
  const LSTATUS status =
      RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &created, nullptr);
  if (status != ERROR_SUCCESS) Fail("Kan de instellingen niet opslaan", status);
  const Key guard(created);

  // Values are written in order. A failure stops at that setting and leaves the earlier ones
  // written; settings[i] names the key because it lines up with values[i].
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto& [name, value] = values[i];
    // The byte count includes the terminating zero, e.g. "abc" is 8 bytes.
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    const LSTATUS written = RegSetValueExW(created, name.c_str(), 0, REG_SZ,
                                           reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    if (written != ERROR_SUCCESS) {
      Fail("Kan instelling '" + settings[i].key + "' niet opslaan", written);
    }
  }
}

}  // namespace arv::win
