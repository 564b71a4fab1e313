/*
 * Implements the FileSystem interface over Win32 or over POSIX, chosen at compile time, and Real
 * hands out one static instance of it. Each failing call throws SystemError, which Fail builds
 * from what was attempted, the path where there is one, and the system's reason: FormatMessageW
 * text for GetLastError on Windows, strerror of errno elsewhere. File owns one handle and closes
 * it through the FileSystem that opened it, and WriteAll relies on Write never returning zero.
 * UserName, LocalNow and the Windows Utf8 converter are free helpers beside it.
 */
#include "platform/os/file_system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace arv::os {

namespace fs = std::filesystem;

// Does nothing after Close or after a move, since both clear open_.
File::~File() {
  if (!open_) return;
  try {
    fs_->Close(handle_);
  } catch (const std::exception&) {
    // Reached only while unwinding or after an earlier failure.
  }
}

void File::Close() {
  if (!open_) return;
  // Cleared before the call, so a failing close is reported once here and the destructor never
  // closes the same handle again.
  open_ = false;
  fs_->Close(handle_);
}

// Each Write takes at least one byte or throws, so the loop ends: 10 bytes written as 6 and then 4
// take two calls.
void File::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) bytes.remove_prefix(fs_->Write(handle_, bytes.data(), bytes.size()));
}

namespace {

#ifdef _WIN32

// Asks the system for the text of `code` in a buffer that it allocates, and frees that buffer once
// the text is copied.
std::string SystemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD size = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = size != 0 && text != nullptr ? std::wstring(text, size) : std::wstring();
  if (text != nullptr) ::LocalFree(text);
  // Trailing line breaks and full stops are dropped, because the text goes at the end of a message
  // after a colon.
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) {
    wide.pop_back();
  }
  // With no text from the system, the bare number is all that can be reported.
  if (wide.empty()) return "error " + std::to_string(code);
  return Utf8(wide);
}

// GetLastError is read while the message is built, so this must run before any other system call
// can overwrite the error.
[[noreturn]] void Fail(const fs::path& file, std::string_view what) {
  throw SystemError(std::string(what) + " " + file.string() + ": " + SystemText(::GetLastError()));
}

[[noreturn]] void Fail(std::string_view what) {
  throw SystemError(std::string(what) + ": " + SystemText(::GetLastError()));
}

// Handle is a std::intptr_t, wide enough to carry a HANDLE pointer both ways.
HANDLE AsHandle(FileSystem::Handle file) {
  return reinterpret_cast<HANDLE>(file);
}

FileSystem::Handle FromHandle(HANDLE file) {
  return reinterpret_cast<FileSystem::Handle>(file);
}

// FILETIME counts 100-nanosecond ticks split into two 32-bit halves; 3 ticks become 300 ns.
std::int64_t Nanoseconds(const FILETIME& time) {
  const std::uint64_t ticks =
      (std::uint64_t{time.dwHighDateTime} << 32) | std::uint64_t{time.dwLowDateTime};
  return static_cast<std::int64_t>(ticks) * 100;
}

class Win32FileSystem : public FileSystem {
 public:
  Handle OpenRead(const fs::path& file) override {
    // Others may go on writing or replacing the file: a reader must not stop
    // the program that owns it.
    const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) Fail(file, "cannot open");
    return FromHandle(h);
  }
  Handle CreateNew(const fs::path& file) override {
    // Deleting is shared, so a file written beside can be removed even while
    // a handle to it is still open.
    const HANDLE h =
        ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) Fail(file, "cannot make");
    return FromHandle(h);
  }
  std::size_t Read(Handle file, char* into, std::size_t size) override {
    DWORD done = 0;
    // The request is capped at 2^30 bytes so it fits a DWORD; a 5 GiB request reads at most 1 GiB,
    // and the caller asks again for the rest.
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(AsHandle(file), into, ask, &done, nullptr)) Fail("cannot read");
    return done;
  }
  std::size_t Write(Handle file, const char* data, std::size_t size) override {
    DWORD done = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(AsHandle(file), data, ask, &done, nullptr)) Fail("cannot write");
    // A write that succeeds without progress is made an error, so WriteAll cannot loop forever.
    if (done == 0) throw SystemError("cannot write: no progress");
    return done;
  }
  void Rewind(Handle file) override {
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(AsHandle(file), zero, nullptr, FILE_BEGIN)) Fail("cannot seek");
  }
  void Truncate(Handle file) override {
    // The file pointer goes to offset 0 first, so SetEndOfFile cuts the file there and empties it.
    Rewind(file);
    if (!::SetEndOfFile(AsHandle(file))) Fail("cannot truncate");
  }
  void Sync(Handle file) override {
    if (!::FlushFileBuffers(AsHandle(file))) Fail("cannot sync");
  }
  FileStamp Stamp(Handle file) override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(AsHandle(file), &info)) Fail("cannot read the file's size");
    return {(std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
            Nanoseconds(info.ftLastWriteTime)};
  }
  // Windows has no POSIX mode bits to keep; Info leaves mode at 0 for the same reason.
  void KeepMode(Handle, unsigned) override {}
  void Close(Handle file) override {
    if (!::CloseHandle(AsHandle(file))) Fail("cannot close");
  }
  std::optional<FileInfo> Info(const fs::path& file) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) {
      const DWORD error = ::GetLastError();
      // Only a missing file or a missing folder on its path counts as nothing there; any other
      // failure throws.
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
      Fail(file, "cannot look at");
    }
    FileInfo info;
    info.stamp = {(std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow,
                  Nanoseconds(data.ftLastWriteTime)};
    info.regular = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    info.write_protected = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return info;
  }
  fs::path Resolve(const fs::path& file) override {
    std::error_code ec;
    // is_symlink gives false when it cannot check, so such a path is returned as given.
    if (fs::is_symlink(file, ec)) {
      const fs::path target = fs::canonical(file, ec);
      if (ec) throw SystemError("cannot follow the link " + file.string() + ": " + ec.message());
      return target;
    }
    return file;
  }
  void Replace(const fs::path& from, const fs::path& to) override {
    // REPLACE_EXISTING lets the move overwrite `to`; WRITE_THROUGH returns only once the move is
    // on disk.
    if (!::MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      Fail(to, "cannot replace");
    }
  }
  void Remove(const fs::path& file) override {
    if (!::DeleteFileW(file.c_str())) Fail(file, "cannot remove");
  }
  void SyncFolder(const fs::path&) override {
    // MOVEFILE_WRITE_THROUGH has made the replacement lasting already.
  }
  std::vector<std::string> List(const fs::path& folder) override {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      // Nothing matched the pattern, which gives an empty list rather than an error.
      if (::GetLastError() == ERROR_FILE_NOT_FOUND) return names;
      Fail(folder, "cannot list");
    }
    do {
      names.push_back(Utf8(found.cFileName));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
  }
  std::optional<Handle> TryLock(const fs::path& file) override {
    // Held by sharing no writing: Windows closes the handle, and so frees
    // the file, when the process ends in any way. Deleting is shared, so the
    // holder can remove the file before it lets go, as on POSIX.
    const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return FromHandle(h);
    // Another open handle that does not share writing is what refuses this one, so the file is
    // held elsewhere.
    if (::GetLastError() == ERROR_SHARING_VIOLATION) return std::nullopt;
    Fail(file, "cannot lock");
  }
  long ProcessId() override { return static_cast<long>(::GetCurrentProcessId()); }
  bool ProcessAlive(long process) override {
    const HANDLE h =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
    // Access denied means the process exists but is closed to this one, so it counts as alive; any
    // other failure means no such process.
    if (h == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool alive = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    ::CloseHandle(h);
    return alive;
  }
  std::string MachineName() override {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &size)) return std::string();
    // On success `size` holds the characters written, not counting the terminating zero.
    return Utf8(std::wstring_view(name, size));
  }
};

#else

// errno must still hold the failing call's value; callers that close a descriptor in between save
// and restore it first.
[[noreturn]] void Fail(const fs::path& file, std::string_view what) {
  throw SystemError(std::string(what) + " " + file.string() + ": " + std::strerror(errno));
}

[[noreturn]] void Fail(std::string_view what) {
  throw SystemError(std::string(what) + ": " + std::strerror(errno));
}

int Descriptor(FileSystem::Handle file) {
  return static_cast<int>(file);
}

// Seconds scaled to nanoseconds plus the nanosecond part: 2 s and 5 ns give 2000000005.
FileStamp StampOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

class PosixFileSystem : public FileSystem {
 public:
  Handle OpenRead(const fs::path& file) override {
    // O_CLOEXEC keeps the descriptor out of any program this process starts.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(file, "cannot open");
    return fd;
  }
  Handle CreateNew(const fs::path& file) override {
    // O_EXCL makes the call fail when the name exists; 0600 keeps the new file to its owner until
    // KeepMode, if called, sets other bits.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) Fail(file, "cannot make");
    return fd;
  }
  std::size_t Read(Handle file, char* into, std::size_t size) override {
    for (;;) {
      // A read cut short by a signal before any data arrived is simply retried.
      const ssize_t n = ::read(Descriptor(file), into, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) Fail("cannot read");
    }
  }
  std::size_t Write(Handle file, const char* data, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::write(Descriptor(file), data, size);
      if (n > 0) return static_cast<std::size_t>(n);
      if (n == 0) {
        // Gives Fail a reason to print, since write set no errno.
        errno = EIO;  // no progress and no reason
        Fail("cannot write");
      }
      if (errno != EINTR) Fail("cannot write");
    }
  }
  void Rewind(Handle file) override {
    // lseek returns the new offset, so anything but 0 is a failure.
    if (::lseek(Descriptor(file), 0, SEEK_SET) != 0) Fail("cannot seek");
  }
  void Truncate(Handle file) override {
    Rewind(file);
    if (::ftruncate(Descriptor(file), 0) != 0) Fail("cannot truncate");
  }
  void Sync(Handle file) override {
    if (::fsync(Descriptor(file)) != 0) Fail("cannot sync");
  }
  FileStamp Stamp(Handle file) override {
    struct stat st {};
    if (::fstat(Descriptor(file), &st) != 0) Fail("cannot read the file's size");
    return StampOf(st);
  }
  void KeepMode(Handle file, unsigned mode) override {
    // Only the permission, setuid, setgid and sticky bits are passed on; file-type bits of a full
    // st_mode are dropped.
    if (::fchmod(Descriptor(file), static_cast<mode_t>(mode & 07777)) != 0) {
      Fail("cannot keep the file mode");
    }
  }
  void Close(Handle file) override {
    if (::close(Descriptor(file)) != 0) Fail("cannot close");
  }
  std::optional<FileInfo> Info(const fs::path& file) override {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
      if (errno == ENOENT) return std::nullopt;
      Fail(file, "cannot look at");
    }
    FileInfo info;
    info.stamp = StampOf(st);
    info.regular = S_ISREG(st.st_mode);
    // The mode is asked, not the access rights, which let the superuser
    // write anything: a write-protected file stays protected for everyone.
    info.write_protected = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // The same bits KeepMode accepts, so a mode read here can be handed back to it.
    info.mode = st.st_mode & 07777;
    return info;
  }
  fs::path Resolve(const fs::path& file) override {
    std::error_code ec;
    if (!fs::is_symlink(file, ec)) return file;
    const fs::path target = fs::canonical(file, ec);
    if (ec) throw SystemError("cannot follow the link " + file.string() + ": " + ec.message());
    return target;
  }
  void Replace(const fs::path& from, const fs::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) Fail(to, "cannot replace");
  }
  void Remove(const fs::path& file) override {
    if (::unlink(file.c_str()) != 0) Fail(file, "cannot remove");
  }
  // Syncing the folder itself makes a rename or removal inside it lasting; a synced file alone
  // does not.
  void SyncFolder(const fs::path& folder) override {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail(folder, "cannot open the folder");
    const int synced = ::fsync(fd);
    // Closing may change errno, so the fsync error is kept for Fail's message.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    if (synced != 0) Fail(folder, "cannot sync the folder");
  }
  std::vector<std::string> List(const fs::path& folder) override {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) Fail(folder, "cannot list");
    std::vector<std::string> names;
    // readdir gives null at the end of the folder; "." and ".." are skipped, so the names are the
    // folder's entries only.
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
  }
  std::optional<Handle> TryLock(const fs::path& file) override {
    // flock goes with the open file, so the kernel frees it when the process
    // dies. A holder removes the file before it lets go; whoever locked that
    // file in between holds a name that is gone, and tries again.
    for (int attempt = 0; attempt < 100; ++attempt) {
      const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) Fail(file, "cannot lock");
      // LOCK_NB makes a lock held by another return EWOULDBLOCK at once instead of waiting.
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        if (saved == EWOULDBLOCK) return std::nullopt;
        Fail(file, "cannot lock");
      }
      struct stat held {};
      struct stat named {};
      // The lock counts only while the name still leads to the locked file (same device and
      // inode). If the holder removed or replaced the file after this open, or stat finds nothing,
      // the descriptor is closed and the loop tries again.
      if (::fstat(fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        return fd;
      }
      ::close(fd);
    }
    // After 100 attempts lost to removal the lock is given up, with EAGAIN as the reason.
    errno = EAGAIN;
    Fail(file, "cannot lock");
  }
  long ProcessId() override { return static_cast<long>(::getpid()); }
  bool ProcessAlive(long process) override {
    // kill treats 0 and negative numbers as process groups, so they are no single process.
    if (process <= 0) return false;
    // Signal 0 only checks that the process exists; EPERM means it exists but belongs to another
    // user.
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
  }
  std::string MachineName() override {
    char name[256] = {};
    // One byte is held back so the name stays terminated even if gethostname cuts it short.
    if (::gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
  }
};

#endif

}  // namespace

// A function-local static, made on the first call and shared by every caller after it.
FileSystem& FileSystem::Real() {
#ifdef _WIN32
  static Win32FileSystem real;
#else
  static PosixFileSystem real;
#endif
  return real;
}

std::string UserName() {
#ifdef _WIN32
  wchar_t name[257] = {};
  DWORD size = 257;
  if (!::GetUserNameW(name, &size) || size == 0) return std::string();
  // On success GetUserNameW counts the terminating zero in `size`, hence one less.
  return Utf8(std::wstring_view(name, size - 1));
#else
  // USER is tried first, then LOGNAME; an empty value counts as unset.
  for (const char* variable : {"USER", "LOGNAME"}) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
      return value;
    }
  }
  // The password entry for the effective user is the last resort; empty when none is found.
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr) return entry->pw_name;
  return std::string();
#endif
}

#ifdef _WIN32
std::string Utf8(std::wstring_view text) {
  // Empty input returns at once, so the conversion below is never asked for zero characters.
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  // The first call only measures the UTF-8 length; the second writes into a string of that size.
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
  return out;
}
#endif

base::DateTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets: tm_mon 11 is month 12.
  return base::DateTime::FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace arv::os
