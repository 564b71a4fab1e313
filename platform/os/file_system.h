// The operating system's files, as the system reads and replaces the files it
// keeps (drawings, settings, a drawing's lock), behind one interface so that
// a test can make any single call fail, or every call from one on, as a
// crash would. One implementation over POSIX, one over Win32.
//
// Every member raises os::SystemError with the operating system's reason
// when its call fails. Handles are plain values; File below owns one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/datetime.h"
#include "src/base/error.h"

namespace arv::os {

class SystemError : public base::Error {
 public:
  using base::Error::Error;
};

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds of the file system's own clock
  bool operator==(const FileStamp&) const = default;
};

struct FileInfo {
  FileStamp stamp;
  bool regular = false;
  bool write_protected = false;  // by the file's own attributes, whoever asks
  unsigned mode = 0;             // POSIX permission bits; 0 on Windows
};

class FileSystem {
 public:
  using Handle = std::intptr_t;

  virtual ~FileSystem() = default;

  virtual Handle OpenRead(const std::filesystem::path& file) = 0;
  // A new file for reading and writing; fails when the name exists.
  virtual Handle CreateNew(const std::filesystem::path& file) = 0;
  // Up to `size` bytes; 0 at the end of the file.
  virtual std::size_t Read(Handle file, char* into, std::size_t size) = 0;
  // May write fewer bytes than asked, never none.
  virtual std::size_t Write(Handle file, const char* data, std::size_t size) = 0;
  virtual void Rewind(Handle file) = 0;
  virtual void Truncate(Handle file) = 0;
  virtual void Sync(Handle file) = 0;
  virtual FileStamp Stamp(Handle file) = 0;
  virtual void KeepMode(Handle file, unsigned mode) = 0;
  virtual void Close(Handle file) = 0;

  // None when nothing is there.
  virtual std::optional<FileInfo> Info(const std::filesystem::path& file) = 0;
  // The file a link points to; the path itself when it is no link.
  virtual std::filesystem::path Resolve(const std::filesystem::path& file) = 0;
  // Puts `from` in the place of `to` in one step, replacing what was there.
  virtual void Replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual void Remove(const std::filesystem::path& file) = 0;
  virtual void SyncFolder(const std::filesystem::path& folder) = 0;
  virtual std::vector<std::string> List(const std::filesystem::path& folder) = 0;

  // Opens or makes `file` and holds it for this process alone until its
  // handle is closed, or the process ends; none while another holds it.
  // Others can still read it.
  virtual std::optional<Handle> TryLock(const std::filesystem::path& file) = 0;

  virtual long ProcessId() = 0;
  virtual bool ProcessAlive(long process) = 0;
  virtual std::string MachineName() = 0;

  // The operating system's own.
  static FileSystem& Real();
};

// An open handle, closed when it goes out of scope. A close that fails while
// unwinding is passed over: the error that unwinds says more.
class File {
 public:
  File(FileSystem& fs, FileSystem::Handle handle) : fs_(&fs), handle_(handle) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept : fs_(other.fs_), handle_(other.handle_), open_(other.open_) {
    other.open_ = false;
  }
  ~File();

  FileSystem::Handle handle() const { return handle_; }
  // Closes now and reports a failure, which may mean lost data.
  void Close();

  void WriteAll(std::string_view bytes);

 private:
  FileSystem* fs_;
  FileSystem::Handle handle_;
  bool open_ = true;
};

// The user logged on to the operating system; empty when it cannot say.
std::string UserName();
// The local date and time, to the second.
base::DateTime LocalNow();

#ifdef _WIN32
// Windows' UTF-16 text as UTF-8.
std::string Utf8(std::wstring_view text);
#endif

}  // namespace arv::os
