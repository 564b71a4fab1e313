// The real file system with one call made to fail, chosen by its number
// among all the calls (the way SQLite's test file system injects faults).
// Either that call alone fails and the rest work, as a full disk or a lost
// network share would; or every call from it on fails and changes nothing,
// as if the process had been killed there: what a crash leaves behind stays,
// and the process it names in temporary files is one that has died.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/os/file_system.h"

namespace arv::test_support {

class FaultyFileSystem : public os::FileSystem {
 public:
  enum class Mode { kOneCall, kCrash };

  // `fail_at` counts from 1; 0 lets every call through.
  FaultyFileSystem(int fail_at, Mode mode) : fail_at_(fail_at), mode_(mode) {}

  int Calls() const { return calls_; }
  bool Failed() const { return failed_; }

  Handle OpenRead(const std::filesystem::path& f) override {
    Step();
    return real().OpenRead(f);
  }
  Handle CreateNew(const std::filesystem::path& f) override {
    Step();
    return real().CreateNew(f);
  }
  std::size_t Read(Handle h, char* into, std::size_t size) override {
    Step();
    return real().Read(h, into, size);
  }
  std::size_t Write(Handle h, const char* data, std::size_t size) override {
    Step();
    return real().Write(h, data, size);
  }
  void Rewind(Handle h) override {
    Step();
    real().Rewind(h);
  }
  void Truncate(Handle h) override {
    Step();
    real().Truncate(h);
  }
  void Sync(Handle h) override {
    Step();
    real().Sync(h);
  }
  os::FileStamp Stamp(Handle h) override {
    Step();
    return real().Stamp(h);
  }
  void KeepMode(Handle h, unsigned mode) override {
    Step();
    real().KeepMode(h, mode);
  }
  void Close(Handle h) override {
    // A killed process's handles are closed by the system, and a close that
    // fails lets the handle go all the same: either way it is gone.
    try {
      Step();
    } catch (const os::SystemError&) {
      real().Close(h);
      throw;
    }
    real().Close(h);
  }
  std::optional<os::FileInfo> Info(const std::filesystem::path& f) override {
    Step();
    return real().Info(f);
  }
  std::filesystem::path Resolve(const std::filesystem::path& f) override {
    Step();
    return real().Resolve(f);
  }
  void Replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
    Step();
    real().Replace(from, to);
  }
  void Remove(const std::filesystem::path& f) override {
    Step();
    real().Remove(f);
  }
  void SyncFolder(const std::filesystem::path& f) override {
    Step();
    real().SyncFolder(f);
  }
  std::vector<std::string> List(const std::filesystem::path& f) override {
    Step();
    return real().List(f);
  }
  std::optional<Handle> TryLock(const std::filesystem::path& f) override {
    Step();
    return real().TryLock(f);
  }
  // In crash mode the files are written in the name of a process that no
  // longer runs, as they would be found after the kill.
  long ProcessId() override { return mode_ == Mode::kCrash ? kDeadProcess : real().ProcessId(); }
  bool ProcessAlive(long process) override { return real().ProcessAlive(process); }
  std::string MachineName() override { return real().MachineName(); }

  // Above the largest process id Linux hands out.
  static constexpr long kDeadProcess = 99999999;

 private:
  static os::FileSystem& real() { return os::FileSystem::Real(); }
  void Step() {
    if (mode_ == Mode::kCrash && failed_) throw os::SystemError("the process is gone");
    if (++calls_ != fail_at_) return;
    failed_ = true;
    throw os::SystemError("injected fault at call " + std::to_string(calls_));
  }

  int fail_at_;
  Mode mode_;
  int calls_ = 0;
  bool failed_ = false;
};

}  // namespace arv::test_support
