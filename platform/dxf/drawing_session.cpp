/*
 * Wraps a drawing in a session that first sweeps leftover temporaries from the file's folder, then
 * tries the ".lock" file beside it. When the lock is taken, the holder's login, machine and local
 * time are written into it; otherwise the current holder is read back and the session stays
 * read-only. The drawing is loaded only after that decision. Save refuses in a read-only session
 * and, when the file changed on disk, writes a copy under a conflict name before reporting it. The
 * destructor deletes the lock file before releasing it, and the text helpers build the messages
 * the user sees.
 */
#include "platform/dxf/drawing_session.h"

#include <chrono>
#include <thread>
#include <utility>

#include "platform/os/replace_file.h"

namespace arv::dxf {

namespace fs = std::filesystem;

namespace {

// Newlines and carriage returns become spaces, so a login or machine name cannot add lines that
// ParseLock would read as further keys.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

std::string LockText(const LockHolder& holder) {
  return "login=" + OneLine(holder.login) + "\nmachine=" + OneLine(holder.machine) +
         "\nsince=" + OneLine(holder.since) + "\n";
}

// Reads "key=value" lines, dropping a trailing CR so CRLF files parse too. Lines without '=' and
// unknown keys are skipped, a repeated key keeps its last value, and missing keys stay empty.
LockHolder ParseLock(std::string_view text) {
  LockHolder holder;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string value(line.substr(equals + 1));
    if (key == "login") holder.login = value;
    if (key == "machine") holder.machine = value;
    if (key == "since") holder.since = value;
  }
  return holder;
}

// The holder writes its name just after it took the lock: a reader that
// comes in between waits a moment for it.
LockHolder ReadHolder(os::FileSystem& fs, const fs::path& lock) {
  // At most 21 reads, 25 ms apart (about half a second in all). An empty file or a failed read is
  // retried; on the last attempt an empty text still goes to ParseLock, and a failed read gives
  // "?" for all three fields.
  for (int attempt = 0;; ++attempt) {
    try {
      os::Fingerprint ignored;
      const std::string text = os::ReadFile(fs, lock, ignored);
      if (!text.empty() || attempt >= 20) {
        LockHolder holder = ParseLock(text);
        // Fields the holder had not written yet show as "?", so Who and the messages never have
        // blanks.
        if (holder.login.empty()) holder.login = "?";
        if (holder.machine.empty()) holder.machine = "?";
        if (holder.since.empty()) holder.since = "?";
        return holder;
      }
    } catch (const os::SystemError&) {
      if (attempt >= 20) return LockHolder{"?", "?", "?"};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

std::string Since(const base::DateTime& when) {
  return base::FormatDate(when, "yyyy-mm-dd hh:nn:ss");
}

std::string Who(const LockHolder& holder) {
  return holder.login + " on " + holder.machine + " since " + holder.since;
}

std::string FileName(const fs::path& file) {
  // u8string gives the name's UTF-8 bytes whatever the platform's narrow encoding is.
  const std::u8string name = file.filename().u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

ReadOnlyError::ReadOnlyError(const fs::path& file, const LockHolder& holder)
    : base::Error(file.string() + " is in use by " + Who(holder) +
                  "; this session has it read-only"),
      holder_(holder) {}

KeptBesideError::KeptBesideError(const fs::path& file, fs::path kept)
    : base::Error(file.string() +
                  " was changed by another program since it was opened and was not overwritten; "
                  "this session's drawing is kept as " +
                  kept.string()),
      kept_(std::move(kept)) {}

DrawingSession::DrawingSession(const fs::path& file, std::string login, os::FileSystem& fs)
    : fs_(fs), login_(std::move(login)) {
  os::SweepTemporaries(fs, os::FolderOf(file));
  lock_path_ = file;
  lock_path_ += ".lock";
  try {
    // TryLock yields no handle when another session holds the lock; holder_ is then set, which is
    // what makes ReadOnly() true.
    if (const auto handle = fs.TryLock(lock_path_)) {
      lock_.emplace(fs, *handle);
      const LockHolder me{login_, fs.MachineName(), Since(os::LocalNow())};
      // Truncated first, since a lock file left by an earlier session may still hold its text, and
      // a shorter new text would leave a tail of it.
      fs.Truncate(*handle);
      lock_->WriteAll(LockText(me));
      fs.Sync(*handle);
    } else {
      holder_ = ReadHolder(fs, lock_path_);
    }
  } catch (const os::SystemError& error) {
    // Only system errors from the locking are rewrapped with the drawing's name; errors from
    // loading the drawing below pass through unchanged.
    throw base::Error("cannot open the drawing " + file.string() + ": " + error.what());
  }
  // Loaded in a read-only session too, so the drawing can still be viewed.
  drawing_ = std::make_shared<Drawing>(file, fs);
}

DrawingSession::~DrawingSession() {
  if (!lock_) return;
  // Removed while still held, so nobody takes a lock on a name about to go.
  try {
    fs_.Remove(lock_path_);
  } catch (const os::SystemError&) {
    // Left behind, it is taken over by the next session: no process holds it.
  }
  lock_.reset();
}

void DrawingSession::Save() {
  Drawing& drawing = *drawing_;
  // An unchanged drawing is never written, so Save on a read-only session with no changes raises
  // nothing.
  if (!drawing.Changed()) return;
  if (holder_) throw ReadOnlyError(drawing.Path(), *holder_);
  try {
    drawing.Save(fs_);
  } catch (const ChangedOnDiskError&) {
    // The copy goes into the same folder, named with this session's login and the current local
    // time.
    const fs::path kept = ConflictName(drawing.Path(), login_, os::LocalNow(), fs_);
    drawing.SaveCopy(kept, fs_);
    throw KeptBesideError(drawing.Path(), kept);
  }
}

fs::path ConflictName(const fs::path& file, const std::string& login, const base::DateTime& when,
                      os::FileSystem& fs) {
  std::string who;
  // Characters that file names may not hold and control characters become '_'. The c >= 0 test
  // leaves bytes of multibyte UTF-8 alone, which are negative where char is signed.
  for (const char c : login) {
    const bool unsafe =
        std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos || (c >= 0 && c < ' ');
    who += unsafe ? '_' : c;
  }
  const std::u8string stem = file.stem().u8string();
  const std::u8string extension = file.extension().u8string();
  // The time uses dots because ':' cannot stand in a file name.
  const std::string base = std::string(stem.begin(), stem.end()) + " (conflict " +
                           (who.empty() ? std::string() : who + " ") +
                           base::FormatDate(when, "yyyy-mm-dd hh.nn.ss");
  // The first candidate has no number, later ones add " 2", " 3" and so on before the closing
  // parenthesis. Candidates are tried until Info finds no such file.
  for (int number = 1;; ++number) {
    const std::string name = base + (number == 1 ? "" : " " + std::to_string(number)) + ")" +
                             std::string(extension.begin(), extension.end());
    const fs::path candidate =
        os::FolderOf(file) / fs::path(std::u8string(name.begin(), name.end()));
    if (!fs.Info(candidate)) return candidate;
  }
}

std::string ReadOnlyText(const fs::path& file, const LockHolder& holder) {
  return "De tekening " + FileName(file) + " is in gebruik bij " + holder.login + " op " +
         holder.machine + " sinds " + holder.since +
         ". U kunt de tekening bekijken en de boomgegevens bewerken, maar wijzigingen in de "
         "tekening worden niet opgeslagen.";
}

std::string NotSavedText(const ReadOnlyError& error, const fs::path& file) {
  return "De tekening " + FileName(file) + " is niet opgeslagen: ze is in gebruik bij " +
         error.holder().login + " op " + error.holder().machine + " sinds " + error.holder().since +
         ".";
}

std::string KeptBesideText(const KeptBesideError& error, const fs::path& file) {
  return "De tekening " + FileName(file) +
         " is intussen door een ander programma gewijzigd en is niet overschreven. Uw versie "
         "van de tekening is bewaard als " +
         FileName(error.kept()) + ".";
}

}  // namespace arv::dxf
