// The process around the server: the clock, the program's own folder, file
// existence, and ending the process. EndProcess returns in tests (where the
// end is only observed); the caller stops its work right after it.
#pragma once

#include <string>
#include <string_view>

#include "src/base/datetime.h"

namespace arv::host {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

class Process {
 public:
  virtual ~Process() = default;
  virtual base::DateTime Now() = 0;
  virtual std::string ProgramFolder() = 0;
  virtual bool FileExists(std::string_view path) = 0;
  virtual void EndProcess() = 0;
};

}  // namespace arv::host
