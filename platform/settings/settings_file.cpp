#include "platform/settings/settings_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/settings/file_format.h"
#include "src/base/error.h"

namespace arv::settings {

namespace fs = std::filesystem;

namespace {

std::string ErrnoText() {
  return std::strerror(errno);
}

std::string Shown(const fs::path& path) {
  return path.string();
}

fs::path PathFromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::vector<Section> Load(const fs::path& file) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (status.type() == fs::file_type::not_found) return {};
  if (ec) throw base::Error("cannot read the settings file " + Shown(file) + ": " + ec.message());
  if (status.type() != fs::file_type::regular) {
    throw base::Error("cannot read the settings file " + Shown(file) + ": it is not a file");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw base::Error("cannot read the settings file " + Shown(file) + ": " + ErrnoText());
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw base::Error("cannot read the settings file " + Shown(file));
  return ParseSettings(text.str(), Shown(file));
}

#ifdef _WIN32

void WriteWhole(const fs::path& file, const std::string& text) {
  const fs::path temp = file.wstring() + L".new-" + std::to_wstring(::GetCurrentProcessId());
  const auto fail = [&](const std::string& what) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw base::Error("saving the settings file " + Shown(file) + " failed: " + what);
  };
  const int fd = ::_wopen(temp.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, 0600);
  if (fd < 0) fail("cannot write beside it: " + ErrnoText());
  const bool written = ::_write(fd, text.data(), static_cast<unsigned>(text.size())) ==
                       static_cast<int>(text.size());
  const bool committed = written && ::_commit(fd) == 0;
  if (::_close(fd) != 0 || !committed) fail("cannot write: " + ErrnoText());
  if (!::MoveFileExW(temp.c_str(), file.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    fail("cannot replace the file (error " + std::to_string(::GetLastError()) + ")");
  }
}

#else

void WriteWhole(const fs::path& file, const std::string& text) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  std::string temp = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    throw base::Error("saving the settings file " + Shown(file) +
                      " failed: cannot write beside it: " + ErrnoText());
  }
  const auto fail = [&](const std::string& what) {
    const std::string reason = ErrnoText();
    ::close(fd);
    ::unlink(temp.c_str());
    throw base::Error("saving the settings file " + Shown(file) + " failed: " + what + ": " +
                      reason);
  };
  // mkstemp makes the file private; an existing file keeps its own mode.
  struct stat original {};
  if (::stat(file.c_str(), &original) == 0 && ::fchmod(fd, original.st_mode & 07777) != 0) {
    fail("cannot keep the file mode");
  }
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write");
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail("cannot sync");
  if (::close(fd) != 0) {
    const std::string reason = ErrnoText();
    ::unlink(temp.c_str());
    throw base::Error("saving the settings file " + Shown(file) +
                      " failed: cannot close: " + reason);
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const std::string reason = ErrnoText();
    ::unlink(temp.c_str());
    throw base::Error("saving the settings file " + Shown(file) +
                      " failed: cannot rename: " + reason);
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

#endif

std::optional<std::string> ProcessEnvironment(const char* name) {
#ifdef _WIN32
  std::wstring wide_name(name, name + std::strlen(name));
  const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()),
                                          nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()), out.data(), bytes,
                        nullptr, nullptr);
  return out;
#else
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
#endif
}

}  // namespace

SettingsFile::SettingsFile(fs::path file) : file_(std::move(file)) {}

std::string SettingsFile::GetSetting(std::string_view application, std::string_view section,
                                     std::string_view key) {
  std::vector<Section> sections = Load(file_);
  const Entry* entry = FindEntry(sections, application, section, key);
  return entry == nullptr ? std::string() : entry->value;
}

void SettingsFile::SaveSettings(std::string_view application, std::string_view section,
                                std::span<const host::Setting> settings) {
  std::vector<Section> sections = Load(file_);
  for (const host::Setting& setting : settings) {
    SetEntry(sections, application, section, setting.key, setting.value);
  }
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  if (ec) {
    throw base::Error("saving the settings file " + Shown(file_) +
                      " failed: cannot make its folder: " + ec.message());
  }
  WriteWhole(file_, FormatSettings(sections));
}

fs::path DefaultSettingsPath() {
  return DefaultSettingsPath(ProcessEnvironment);
}

fs::path DefaultSettingsPath(const Environment& environment) {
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
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
      if (*user->pw_dir != '\0') home = std::string(user->pw_dir);
    }
  }
  if (!home) throw base::Error("cannot find the settings folder: HOME is not set");
  return PathFromUtf8(*home) / ".config" / "arvelon" / "settings.ini";
#endif
}

}  // namespace arv::settings
