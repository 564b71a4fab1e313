#include "platform/os/replace_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <optional>

namespace arv::os {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempMark = ".arv~";
constexpr std::string_view kTempEnd = ".tmp";
// Written and read back through one buffer of this size, so a save holds no
// second copy of a large drawing.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// A machine name as it may stand in a file name on every system.
std::string NamePart(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    out += plain ? c : '_';
  }
  return out.empty() ? "_" : out;
}

// ".kaart.dxf.arv~host~1234~7.tmp": hidden where a leading dot hides, and
// naming the machine and process that write it.
fs::path TempName(FileSystem& fs, const fs::path& target, unsigned number) {
  const std::u8string name = target.filename().u8string();
  std::string text = "." + std::string(name.begin(), name.end());
  text += kTempMark;
  text += NamePart(fs.MachineName()) + "~" + std::to_string(fs.ProcessId()) + "~" +
          std::to_string(number) + std::string(kTempEnd);
  return FolderOf(target) / fs::path(std::u8string(text.begin(), text.end()));
}

struct TempOwner {
  std::string machine;
  long process = 0;
};

std::optional<TempOwner> OwnerOf(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(kTempEnd)) return std::nullopt;
  const std::size_t mark = name.rfind(kTempMark);
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  std::string_view rest = name.substr(mark + kTempMark.size());
  rest.remove_suffix(kTempEnd.size());
  const std::size_t first = rest.find('~');
  const std::size_t second = rest.rfind('~');
  if (first == std::string_view::npos || first == second) return std::nullopt;
  const std::string_view process = rest.substr(first + 1, second - first - 1);
  const std::string_view number = rest.substr(second + 1);
  const auto digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(process) || !digits(number)) return std::nullopt;
  return TempOwner{std::string(rest.substr(0, first)), std::stol(std::string(process))};
}

// The file written beside the target; removed when it goes out of scope
// unless it has taken the target's place.
class TempFile {
 public:
  TempFile(FileSystem& fs, const fs::path& target) : fs_(fs) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0;; ++attempt) {
      path_ = TempName(fs, target, counter++);
      if (fs.Info(path_).has_value() && attempt < 100) continue;
      file_.emplace(fs, fs.CreateNew(path_));
      break;
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    file_.reset();
    if (kept_) return;
    try {
      fs_.Remove(path_);
    } catch (const std::exception&) {
      // The next open of the folder removes it.
    }
  }

  const fs::path& path() const { return path_; }
  File& file() { return *file_; }
  void Kept() { kept_ = true; }

 private:
  FileSystem& fs_;
  fs::path path_;
  std::optional<File> file_;
  bool kept_ = false;
};

}  // namespace

void StreamHash::Mix(std::uint64_t word) {
  state_ ^= word;
  state_ *= 0xBF58476D1CE4E5B9u;
  state_ ^= state_ >> 31;
}

void StreamHash::Add(std::string_view bytes) {
  length_ += bytes.size();
  if (pending_size_ != 0) {
    const std::size_t take = std::min(sizeof pending_ - pending_size_, bytes.size());
    std::memcpy(pending_ + pending_size_, bytes.data(), take);
    pending_size_ += take;
    bytes.remove_prefix(take);
    if (pending_size_ < sizeof pending_) return;
    std::uint64_t word = 0;
    std::memcpy(&word, pending_, sizeof word);
    Mix(word);
    pending_size_ = 0;
  }
  while (bytes.size() >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data(), 8);
    Mix(word);
    bytes.remove_prefix(8);
  }
  std::memcpy(pending_, bytes.data(), bytes.size());
  pending_size_ = bytes.size();
}

std::uint64_t StreamHash::Value() const {
  std::uint64_t word = 0;
  std::memcpy(&word, pending_, pending_size_);
  std::uint64_t h = state_ ^ word ^ (length_ * 0x94D049BB133111EBu);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9u;
  h ^= h >> 32;
  return h;
}

fs::path FolderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

Fingerprint ReplaceFile(FileSystem& fs, const fs::path& named, const Content& content,
                        std::string_view what) {
  const std::string shown = std::string(what) + " " + named.string();
  try {
    const fs::path target = fs.Resolve(named);
    // Replacing would put a new file in the place of a write-protected one;
    // the CAD program refuses to save over one, and so does this.
    const std::optional<FileInfo> old = fs.Info(target);
    if (old && old->write_protected) {
      throw base::Error("cannot save " + shown + ": the file is write-protected");
    }
    TempFile temp(fs, target);
    const FileSystem::Handle h = temp.file().handle();
    if (old && old->mode != 0) fs.KeepMode(h, old->mode);

    StreamHash hash;
    std::uint64_t size = 0;
    std::string buffer;
    buffer.reserve(kChunk);
    const auto flush = [&](std::string_view bytes) {
      temp.file().WriteAll(bytes);
      hash.Add(bytes);
      size += bytes.size();
    };
    content([&](std::string_view piece) {
      if (buffer.size() + piece.size() > kChunk) {
        flush(buffer);
        buffer.clear();
      }
      if (piece.size() >= kChunk) {
        flush(piece);
      } else {
        buffer += piece;
      }
    });
    flush(buffer);
    fs.Sync(h);

    // What a disk or a network share gives back is what counts.
    fs.Rewind(h);
    bool same = true;
    buffer.resize(kChunk);
    std::size_t have = 0;
    std::size_t used = 0;
    content([&](std::string_view piece) {
      while (same && !piece.empty()) {
        if (used == have) {
          have = fs.Read(h, buffer.data(), kChunk);
          used = 0;
          if (have == 0) same = false;
        }
        const std::size_t n = std::min(piece.size(), have - used);
        same = same && std::memcmp(buffer.data() + used, piece.data(), n) == 0;
        used += n;
        piece.remove_prefix(n);
      }
    });
    // One byte more than written, to notice a file that came out longer.
    if (!same || used != have || fs.Read(h, buffer.data(), 1) != 0) {
      throw base::Error("saving " + shown +
                        " failed: the file read back differs from what was written");
    }
    const FileStamp stamp = fs.Stamp(h);
    temp.file().Close();
    fs.Replace(temp.path(), target);
    temp.Kept();
    // The file is whole now, old or new, whatever happens to the folder's
    // sync, which only hastens the moment the new one is lasting.
    try {
      fs.SyncFolder(FolderOf(target));
    } catch (const SystemError&) {
    }
    return Fingerprint{FileStamp{size, stamp.modified}, hash.Value()};
  } catch (const SystemError& error) {
    throw base::Error("saving " + shown + " failed: " + error.what());
  }
}

std::string ReadFile(FileSystem& fs, const fs::path& name, Fingerprint& fingerprint) {
  File file(fs, fs.OpenRead(name));
  const FileStamp stamp = fs.Stamp(file.handle());
  if (stamp.size > std::numeric_limits<std::size_t>::max() / 2) {
    throw SystemError("cannot read " + name.string() + ": the file is too large");
  }
  // One allocation of the file's size: a growing buffer would cost twice the
  // file in passing, and a map may be large.
  std::string bytes(static_cast<std::size_t>(stamp.size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t n = fs.Read(file.handle(), bytes.data() + done, bytes.size() - done);
    if (n == 0) break;  // it shrank while being read
    done += n;
  }
  bytes.resize(done);
  file.Close();
  StreamHash hash;
  hash.Add(bytes);
  fingerprint = Fingerprint{FileStamp{done, stamp.modified}, hash.Value()};
  return bytes;
}

std::optional<Fingerprint> FingerprintOf(FileSystem& fs, const fs::path& name) {
  if (!fs.Info(name)) return std::nullopt;
  File file(fs, fs.OpenRead(name));
  const FileStamp stamp = fs.Stamp(file.handle());
  std::string buffer(kChunk, '\0');
  StreamHash hash;
  std::uint64_t size = 0;
  for (;;) {
    const std::size_t n = fs.Read(file.handle(), buffer.data(), buffer.size());
    if (n == 0) break;
    hash.Add(std::string_view(buffer.data(), n));
    size += n;
  }
  file.Close();
  return Fingerprint{FileStamp{size, stamp.modified}, hash.Value()};
}

std::size_t SweepTemporaries(FileSystem& fs, const fs::path& folder) {
  std::size_t removed = 0;
  try {
    const std::string machine = NamePart(fs.MachineName());
    for (const std::string& name : fs.List(folder)) {
      const std::optional<TempOwner> owner = OwnerOf(name);
      // Another machine's process cannot be asked; its file is left alone.
      if (!owner || owner->machine != machine || fs.ProcessAlive(owner->process)) continue;
      try {
        fs.Remove(folder / fs::path(std::u8string(name.begin(), name.end())));
        ++removed;
      } catch (const SystemError&) {
      }
    }
  } catch (const SystemError&) {
  }
  return removed;
}

}  // namespace arv::os
