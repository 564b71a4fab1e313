// The process seam for unit tests: a fixed clock and program folder, files
// looked up on the real file system, and an end of the process that is only
// counted.
#pragma once

#include <filesystem>
#include <string>

#include "src/host/process.h"

namespace arv::doubles {

class FixedProcess : public host::Process {
 public:
  base::DateTime now = base::DateTime::FromParts(2024, 3, 9, 10, 0, 0);
  std::string program_folder = "/opt/arvelon/acad15/vta";
  int ended = 0;

  base::DateTime Now() override { return now; }
  std::string ProgramFolder() override { return program_folder; }
  bool FileExists(std::string_view path) override {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
  }
  void EndProcess() override { ++ended; }
};

}  // namespace arv::doubles
