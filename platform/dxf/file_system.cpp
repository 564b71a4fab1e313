/*
 * Forwards each call straight to the POSIX or C library function of that name; Real hands out one
 * function-local static instance.
 */
#include "platform/dxf/file_system.h"

#include <unistd.h>

#include <cstdio>

namespace arv::dxf {

ssize_t FileSystem::Write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

int FileSystem::Sync(int fd) {
  return ::fsync(fd);
}

int FileSystem::Rename(const char* from, const char* to) {
  return std::rename(from, to);
}

FileSystem& FileSystem::Real() {
  static FileSystem real;
  return real;
}

}  // namespace arv::dxf
