// One way to replace a file the system keeps, so that a crash at any moment
// leaves either the old file or the new one whole: written beside under a
// temporary name, synced, read back and compared, put in the old one's place
// in one step, the folder synced. The temporary name says whose it is (this
// program, the machine, the process), so a later session can tell a file
// left by a killed save from one still being written, and removes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/os/file_system.h"

// windows.h names a function of its own so; included before this header,
// its macro would rename this one.
#ifdef ReplaceFile
#undef ReplaceFile
#endif

namespace arv::os {

// Hands the new content to its sink, in pieces; called once to write the
// file and once more to compare what was read back, so a large file is
// never held twice.
using Sink = std::function<void(std::string_view)>;
using Content = std::function<void(const Sink&)>;

// What identifies a file's content as read: its size and modification time
// as the file system gives them, and a hash of its bytes.
struct Fingerprint {
  FileStamp stamp;
  std::uint64_t hash = 0;
  bool operator==(const Fingerprint&) const = default;
};

// A 64-bit hash of a byte stream that does not depend on how the stream is
// cut into pieces.
class StreamHash {
 public:
  void Add(std::string_view bytes);
  std::uint64_t Value() const;

 private:
  void Mix(std::uint64_t word);
  std::uint64_t state_ = 0x9E3779B97F4A7C15u;
  std::uint64_t length_ = 0;
  unsigned char pending_[8] = {};
  std::size_t pending_size_ = 0;
};

// Replaces `target` by `content`; returns the fingerprint of what it wrote.
// A write-protected target is refused. `what` names the file in errors
// ("the drawing", "the settings file"). On failure the target is untouched
// and nothing is left beside it.
Fingerprint ReplaceFile(FileSystem& fs, const std::filesystem::path& target, const Content& content,
                        std::string_view what);

// The whole file and its fingerprint.
std::string ReadFile(FileSystem& fs, const std::filesystem::path& file, Fingerprint& fingerprint);
// Reads the file again only to fingerprint it; none when it is gone.
std::optional<Fingerprint> FingerprintOf(FileSystem& fs, const std::filesystem::path& file);

// Removes the temporary files in `folder` that a save of this machine left
// when its process died. Returns how many went; failures are passed over,
// as the next open tries again.
std::size_t SweepTemporaries(FileSystem& fs, const std::filesystem::path& folder);

// The folder a file lives in, "." for a bare name.
std::filesystem::path FolderOf(const std::filesystem::path& file);

}  // namespace arv::os
