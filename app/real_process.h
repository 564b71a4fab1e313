// The process seam of the program: the local clock (or a fixed moment given
// on the command line), the folder of the executable itself, files on disk,
// and the end of the process, which the session notes and acts on after the
// current line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "src/host/process.h"

namespace arv::app {

class RealProcess : public host::Process {
 public:
  RealProcess(std::filesystem::path program_folder, std::optional<base::DateTime> fixed_now)
      : program_folder_(std::move(program_folder)), fixed_now_(fixed_now) {}

  base::DateTime Now() override;
  std::string ProgramFolder() override { return program_folder_.string(); }
  bool FileExists(std::string_view path) override;
  void EndProcess() override { ended_ = true; }

  bool Ended() const { return ended_; }
  // A new server for the next call.
  void Restart() { ended_ = false; }

 private:
  std::filesystem::path program_folder_;
  std::optional<base::DateTime> fixed_now_;
  bool ended_ = false;
};

// The folder of the running executable; `argv0` where the system cannot say.
std::filesystem::path ExecutableFolder(const char* argv0);

}  // namespace arv::app
