// A drawing held by one session, as the CAD program holds the drawings it
// has open. Opening takes a lock beside the file ("kaart.dxf.lock", naming
// who holds it, on which machine, since when); a second session gets the
// drawing read-only and is told who holds it. A lock whose process has gone
// is taken over. Saving never overwrites a file that another program changed
// since it was read: the session's drawing is kept beside it instead.
// Temporary files that a killed save left in the folder go at the open.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/dxf/drawing.h"
#include "platform/os/file_system.h"
#include "src/base/error.h"

namespace arv::dxf {

struct LockHolder {
  std::string login;
  std::string machine;
  std::string since;  // "YYYY-MM-DD HH:MM:SS", the holder's local time
};

// The save of a read-only session; nothing was written.
class ReadOnlyError : public base::Error {
 public:
  ReadOnlyError(const std::filesystem::path& file, const LockHolder& holder);
  const LockHolder& holder() const { return holder_; }

 private:
  LockHolder holder_;
};

// The file had been changed by another program; the session's drawing was
// written to `kept` and the file itself left as the other program made it.
class KeptBesideError : public base::Error {
 public:
  KeptBesideError(const std::filesystem::path& file, std::filesystem::path kept);
  const std::filesystem::path& kept() const { return kept_; }

 private:
  std::filesystem::path kept_;
};

class DrawingSession {
 public:
  // `login` is who the lock names.
  DrawingSession(const std::filesystem::path& file, std::string login,
                 os::FileSystem& fs = os::FileSystem::Real());
  ~DrawingSession();
  DrawingSession(const DrawingSession&) = delete;
  DrawingSession& operator=(const DrawingSession&) = delete;

  const std::shared_ptr<Drawing>& drawing() const { return drawing_; }
  // Who holds the drawing when this session has it read-only.
  const std::optional<LockHolder>& holder() const { return holder_; }
  bool ReadOnly() const { return holder_.has_value(); }
  const std::filesystem::path& LockPath() const { return lock_path_; }

  // Saves a changed drawing. Raises ReadOnlyError, KeptBesideError, or the
  // save's own error (the file then untouched).
  void Save();

 private:
  os::FileSystem& fs_;
  std::filesystem::path lock_path_;
  std::optional<os::File> lock_;
  std::optional<LockHolder> holder_;
  std::string login_;
  std::shared_ptr<Drawing> drawing_;
};

// The file beside `file` that a session's drawing is kept in when the file
// was changed underneath it: "kaart (conflict jan 2026-12-13 09.15.00).dxf",
// with a number added while that name is taken.
std::filesystem::path ConflictName(const std::filesystem::path& file, const std::string& login,
                                   const base::DateTime& when, os::FileSystem& fs);

// What the user is told, in the system's language.
std::string ReadOnlyText(const std::filesystem::path& file, const LockHolder& holder);
std::string NotSavedText(const ReadOnlyError& error, const std::filesystem::path& file);
std::string KeptBesideText(const KeptBesideError& error, const std::filesystem::path& file);

}  // namespace arv::dxf
