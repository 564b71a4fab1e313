// The process seam on Windows: the local clock, the folder of the running
// program, files on disk and the end of the process.
#pragma once

#include <optional>

#include "src/host/process.h"

namespace arv::win {

class WinProcess : public host::Process {
 public:
  // `fixed_now`: a clock that stands still (for tests).
  explicit WinProcess(std::optional<base::DateTime> fixed_now = std::nullopt)
      : fixed_now_(fixed_now) {}

  base::DateTime Now() override;
  // Without a trailing backslash: the start-up cuts the last 11 characters,
  // "\acad15\vta", to find the installation's root.
  std::string ProgramFolder() override;
  bool FileExists(std::string_view path) override;
  // Ends the process at once, inside the call that asked for it.
  void EndProcess() override;

 private:
  std::optional<base::DateTime> fixed_now_;
};

// The folder part of a module's full path, without the trailing backslash.
std::wstring FolderOf(std::wstring_view path);

}  // namespace arv::win
