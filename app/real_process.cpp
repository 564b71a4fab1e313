#include "app/real_process.h"

#include <chrono>
#include <ctime>

namespace arv::app {

base::DateTime RealProcess::Now() {
  if (fixed_now_) return *fixed_now_;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return base::DateTime::FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour, local.tm_min, local.tm_sec);
}

bool RealProcess::FileExists(std::string_view path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

std::filesystem::path ExecutableFolder(const char* argv0) {
  std::error_code ec;
#ifdef __linux__
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
#endif
  return std::filesystem::absolute(argv0, ec).parent_path();
}

}  // namespace arv::app
