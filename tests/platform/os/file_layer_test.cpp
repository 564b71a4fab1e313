// The file layer on the operating system at hand (this test also runs in the
// Windows build): files replaced whole under any single fault or a kill,
// read back as bytes, held by one session at a time, temporary files of dead
// processes cleared; and a drawing session on top of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/dxf/drawing_session.h"
#include "platform/os/file_system.h"
#include "platform/os/replace_file.h"
#include "tests/support/error_of.h"
#include "tests/support/faulty_file_system.h"

namespace arv::os {
namespace {

namespace fs = std::filesystem;
using test_support::ErrorOf;
using test_support::FaultyFileSystem;
using Mode = FaultyFileSystem::Mode;

class Folder {
 public:
  // A new folder under the system's temporary directory, removed with all it holds at the end; a
  // random name is retried until create_directory reports it new, so the folder is this test's
  // alone.
  Folder() {
    std::random_device random;
    for (;;) {
      path_ = fs::temp_directory_path() / ("arv-os-" + std::to_string(random()));
      if (fs::create_directory(path_)) break;
    }
  }
  ~Folder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  // Sorted names of everything in the folder, used to show that nothing was left beside the file.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Binary, so line ends and NUL bytes are written as given.
void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

Content Of(const std::string& bytes) {
  // Captures the bytes by reference, so the string must outlive the Content; kNew and kOld are
  // globals.
  return [&bytes](const Sink& sink) {
    // In pieces of every size, as a drawing hands them out.
    for (std::size_t at = 0, size = 1; at < bytes.size(); at += size, size = size * 3 + 1) {
      sink(std::string_view(bytes).substr(at, size));
    }
  };
}

// Line ends, a NUL and the old end-of-file byte come back exactly: the
// layer reads and writes bytes, never text.
const std::string kNew = std::string("0\r\nSECTION\r\n\0\x1A\n", 16) + std::string(3000, 'n');
const std::string kOld = "old\r\ncontent\n" + std::string(2000, 'o');

TEST(FileLayer, ReplacesAFileWithItsBytesAndLeavesNothingBeside) {
  Folder folder;
  const fs::path file = folder / "kaart.dxf";
  Write(file, kOld);
  const Fingerprint written = ReplaceFile(FileSystem::Real(), file, Of(kNew), "the drawing");
  EXPECT_TRUE(Bytes(file) == kNew);
  // Only the drawing remains: no temporary file is left beside it.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"kaart.dxf"});
  Fingerprint read;
  EXPECT_TRUE(ReadFile(FileSystem::Real(), file, read) == kNew);
  EXPECT_TRUE(read == written);
  EXPECT_TRUE(FingerprintOf(FileSystem::Real(), file) == written);
  // A missing file has no fingerprint.
  EXPECT_FALSE(FingerprintOf(FileSystem::Real(), folder / "weg.dxf").has_value());

  StreamHash whole;
  whole.Add(kNew);
  // Hashing kNew whole gives the value from the piecewise write, so the hash does not depend on
  // how the bytes were cut.
  EXPECT_EQ(whole.Value(), written.hash);
  StreamHash other;
  other.Add(kOld);
  EXPECT_NE(other.Value(), written.hash);
}

TEST(FileLayer, AFaultAtAnyCallLeavesTheOldFileOrTheNewOneWhole) {
  for (const Mode mode : {Mode::kOneCall, Mode::kCrash}) {
    // Call n of the file system fails, once in one mode and as a crash in the other; n counts up
    // until a run in which no fault was injected, meaning ReplaceFile made fewer than n calls, so
    // each call position is tried.
    for (int n = 1; n < 100; ++n) {
      SCOPED_TRACE((mode == Mode::kCrash ? "crash at call " : "fault at call ") +
                   std::to_string(n));
      Folder folder;
      const fs::path file = folder / "kaart.dxf";
      Write(file, kOld);
      FaultyFileSystem faulty(n, mode);
      const std::string error =
          ErrorOf([&] { ReplaceFile(faulty, file, Of(kNew), "the drawing"); });
      const std::string now = Bytes(file);
      // Whatever call failed, the file holds the old bytes or the new, and it is new exactly when
      // no error came back.
      EXPECT_TRUE(now == kOld || now == kNew);
      EXPECT_EQ(error == "no error", now == kNew) << error;
      if (error != "no error") {
        EXPECT_NE(error.find("saving the drawing " + file.string() + " failed: "),
                  std::string::npos)
            << error;
      }
      // A crash can leave a temporary file behind; the sweep on the real file system must remove
      // it before the folder is checked.
      if (mode == Mode::kCrash) SweepTemporaries(FileSystem::Real(), file.parent_path());
      EXPECT_EQ(folder.Names(), std::vector<std::string>{"kaart.dxf"});
      if (!faulty.Failed()) break;
    }
  }
}

TEST(FileLayer, TheSweepRemovesOnlyWhatADeadProcessOfThisMachineLeft) {
  Folder folder;
  FileSystem& real = FileSystem::Real();
  std::string machine;
  // The machine name as the temporaries' names below hold it: every character other than letters,
  // digits, '-' and '_' becomes '_'.
  for (const char c : real.MachineName()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    machine += plain ? c : '_';
  }
  const std::string dead = std::to_string(FaultyFileSystem::kDeadProcess);
  const std::string alive = std::to_string(real.ProcessId());
  // Only the first two fit: a leading dot, this machine, a dead process's number and a name ending
  // in .tmp. The others change one of these: a live process, another machine, a trailing .bak, no
  // leading dot, letters in the process number, or a plain file.
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {".kaart.dxf.arv~" + machine + "~" + dead + "~0.tmp", true},
      {".settings.ini.arv~" + machine + "~" + dead + "~12.tmp", true},
      {".kaart.dxf.arv~" + machine + "~" + alive + "~0.tmp", false},
      {".kaart.dxf.arv~elders~" + dead + "~0.tmp", false},
      {".kaart.dxf.arv~" + machine + "~" + dead + "~0.tmp.bak", false},
      {"kaart.dxf.arv~" + machine + "~" + dead + "~0.tmp", false},
      {".kaart.dxf.arv~" + machine + "~12ab~0.tmp", false},
      {"kaart.dxf", false},
  };
  for (const auto& c : cases) Write(folder / c.name, "x");
  std::size_t expected = 0;
  for (const auto& c : cases) expected += c.removed ? 1 : 0;
  // The sweep returns how many it removed, here 2.
  EXPECT_EQ(SweepTemporaries(real, folder / "."), expected);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << c.name;
}

TEST(FileLayer, ALockIsHeldByOneAndReadableByAll) {
  Folder folder;
  FileSystem& real = FileSystem::Real();
  const fs::path lock = folder / "kaart.dxf.lock";
  std::optional<FileSystem::Handle> first = real.TryLock(lock);
  ASSERT_TRUE(first.has_value());
  {
    // File takes the handle; its end at the closing brace is what frees the lock.
    File held(real, *first);
    held.WriteAll("login=jan\n");
    real.Sync(*first);
    // While held, another TryLock on the same path fails, yet its content can still be read.
    EXPECT_FALSE(real.TryLock(lock).has_value());
    Fingerprint ignored;
    EXPECT_EQ(ReadFile(real, lock, ignored), "login=jan\n");
  }
  // Free again once its holder's handle is gone.
  const std::optional<FileSystem::Handle> second = real.TryLock(lock);
  ASSERT_TRUE(second.has_value());
  real.Close(*second);
}

const char kDrawing[] =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\n"
    "LINE\n8\nBOMEN\n10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n21\n1.0\n31\n0.0\n0\nENDSEC\n0\nEOF\n";

TEST(FileLayer, ADrawingSessionHoldsItsDrawingAndNeverSavesOverAnotherProgram) {
  Folder folder;
  const fs::path file = folder / "kaart.dxf";
  Write(file, kDrawing);
  std::string mine;
  {
    // The first session takes the drawing's lock; the second finds it held, opens read-only and
    // names jan as holder.
    dxf::DrawingSession first(file, "jan");
    dxf::DrawingSession second(file, "piet");
    EXPECT_FALSE(first.ReadOnly());
    ASSERT_TRUE(second.ReadOnly());
    EXPECT_EQ(second.holder()->login, "jan");
    second.drawing()->AddLayer("Tweede");
    // A read-only session refuses to save, and the file keeps its bytes.
    EXPECT_THROW(second.Save(), dxf::ReadOnlyError);
    EXPECT_EQ(Bytes(file), kDrawing);

    first.drawing()->AddLayer("Eerste");
    first.Save();
    first.drawing()->AddLayer("Later");
    // Taken after the unsaved Later layer, so the copy kept below must hold it.
    mine = first.drawing()->Text();
    // Another program rewrites the file behind the first session, so its next save must not go
    // over it.
    Write(file, std::string(kDrawing) + "999\nelders\n");
    EXPECT_THROW(first.Save(), dxf::KeptBesideError);
  }
  // After both sessions end, the file keeps the other program's bytes and the only other name is
  // the conflict copy, with the lock file gone; the copy sorts first because ' ' comes before '.'.
  EXPECT_EQ(Bytes(file), std::string(kDrawing) + "999\nelders\n");
  const std::vector<std::string> names = folder.Names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with("kaart (conflict jan ")) << names[0];
  EXPECT_TRUE(Bytes(folder / names[0]) == mine);
}

}  // namespace
}  // namespace arv::os
