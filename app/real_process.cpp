/*
 * Supplies the process's clock, file checks and executable folder; a fixed moment given at
 * construction replaces the local clock for every Now call.
 */
#include "app/real_process.h"

#include "platform/os/file_system.h"

namespace arv::app {

base::DateTime RealProcess::Now() {
  return fixed_now_ ? *fixed_now_ : os::LocalNow();
}

bool RealProcess::FileExists(std::string_view path) {
  std::error_code ec;
  // The error_code overload keeps a failed check from throwing and yields false.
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
