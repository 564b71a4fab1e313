// The file-system calls by which a drawing's save reaches the disk, behind
// an interface so that tests can make one of them fail. Each behaves as the
// POSIX call of its name: -1 with errno set on failure, and Write may write
// less than asked.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace arv::dxf {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual ssize_t Write(int fd, const void* data, std::size_t size);
  virtual int Sync(int fd);
  virtual int Rename(const char* from, const char* to);

  // The operating system's own, which the members above call.
  static FileSystem& Real();
};

}  // namespace arv::dxf
