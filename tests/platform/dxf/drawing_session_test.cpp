// Drawings held by sessions: a second session is told who holds the drawing
// and cannot save over it, a lock left by a dead process is taken over, a
// file changed underneath a session is never overwritten, and a drawing
// without a layer table gets one when a layer is needed.
#include "platform/dxf/drawing_session.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/platform/dxf/judge.h"
#include "tests/support/error_of.h"

namespace arv::dxf {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

// Sorted names of every entry in a folder, used to show that closing a session or a refused save
// leaves no lock, temporary or conflict file behind.
std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class DrawingSessionTest : public ::testing::Test {
 protected:
  // Each test starts with a scratch folder holding a fresh drawing at path_, written before the
  // test body runs.
  DrawingSessionTest() {
    path_ = folder_ / "kaart.dxf";
    made_ = testing::MakeDrawing(path_, "R2018");
  }

  ScratchFolder folder_;
  fs::path path_;
  nlohmann::json made_;
};

TEST_F(DrawingSessionTest, ASecondSessionIsToldWhoHoldsTheDrawingAndCannotSaveOverIt) {
  auto first = std::make_unique<DrawingSession>(path_, "jan");
  EXPECT_FALSE(first->ReadOnly());
  // Opening writes a lock file whose path LockPath gives; its text holds a login= line with the
  // opening login.
  const std::string lock = testing::ReadBytes(first->LockPath());
  EXPECT_NE(lock.find("login=jan\n"), std::string::npos) << lock;

  // A second session on the same path does not fail: it opens read-only and reads the holder back
  // from the lock, including the machine name and a 19-character since time in the form 2020-01-01
  // 08:00:00.
  DrawingSession second(path_, "piet");
  ASSERT_TRUE(second.ReadOnly());
  EXPECT_EQ(second.holder()->login, "jan");
  EXPECT_EQ(second.holder()->machine, os::FileSystem::Real().MachineName());
  EXPECT_EQ(second.holder()->since.size(), 19u) << second.holder()->since;
  // ReadOnlyText builds the notice for the user from the path and the holder, and it must name the
  // holder's login.
  EXPECT_NE(ReadOnlyText(path_, *second.holder()).find("in gebruik bij jan op"), std::string::npos);

  // The holder saves; the second session's work on the drawing is refused.
  first->drawing()->AddLayer("Eerste");
  first->Save();
  const std::string saved = testing::ReadBytes(path_);
  second.drawing()->AddLayer("Tweede");
  // The read-only session may change its drawing in memory, but Save throws ReadOnlyError and the
  // file keeps the holder's saved bytes.
  EXPECT_THROW(second.Save(), ReadOnlyError);
  EXPECT_TRUE(testing::ReadBytes(path_) == saved);

  // The holder's lock goes with it; the read-only session keeps none.
  first.reset();
  // Destroying the holder removes its lock; the read-only session stays read-only even with the
  // lock gone, so its Save still throws.
  EXPECT_EQ(FolderNames(folder_.path()), std::vector<std::string>{"kaart.dxf"});
  EXPECT_THROW(second.Save(), ReadOnlyError);
}

TEST_F(DrawingSessionTest, ALockWhoseProcessIsGoneIsTakenOver) {
  // What a killed session leaves: the file, held by nobody.
  testing::WriteBytes(fs::path(path_.string() + ".lock"),
                      "login=piet\nmachine=elders\nsince=2020-01-01 08:00:00\n");
  // The lock written by hand names another login and machine; opening does not treat it as held,
  // writes its own login into the lock and can save.
  DrawingSession session(path_, "jan");
  EXPECT_FALSE(session.ReadOnly());
  EXPECT_NE(testing::ReadBytes(session.LockPath()).find("login=jan\n"), std::string::npos);
  session.drawing()->AddLayer("Nieuw");
  session.Save();
  EXPECT_TRUE(Drawing(path_).FindLayer("Nieuw").has_value());
}

TEST_F(DrawingSessionTest, AFileChangedUnderneathIsNotOverwrittenAndTheSessionsDrawingIsKept) {
  const struct {
    const char* name;
    // What another program does to the file while the session has it open.
    void (*change)(const fs::path&);
  } cases[] = {
      {"other content",
       [](const fs::path& p) { testing::WriteBytes(p, testing::ReadBytes(p) + "999\nnieuw\n"); }},
      {"same size and time, other bytes",
       [](const fs::path& p) {
         // This case keeps the file's size and sets the access and modification times back to the
         // values read before, so only the bytes differ; the 8 bytes of $ACADVER are replaced by 8
         // others, which keeps the length.
         struct stat before {};
         ::stat(p.c_str(), &before);
         std::string bytes = testing::ReadBytes(p);
         bytes.replace(bytes.find("$ACADVER"), 8, "$ACADVEr");
         testing::WriteBytes(p, bytes);
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ::utimensat(AT_FDCWD, p.c_str(), times, 0);
       }},
      {"removed", [](const fs::path& p) { fs::remove(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const fs::path path = folder / "kaart.dxf";
    testing::MakeDrawing(path, "R2018");
    DrawingSession session(path, "jan");
    session.drawing()->AddLayer("Werk van jan");
    const std::string mine = session.drawing()->Text();
    c.change(path);
    const bool there = fs::exists(path);
    const std::string theirs = there ? testing::ReadBytes(path) : std::string();

    // kept stays empty unless Save throws KeptBesideError, and the ASSERT on its folder then
    // fails, so every case must end in that exception.
    fs::path kept;
    try {
      session.Save();
    } catch (const KeptBesideError& error) {
      kept = error.kept();
      const std::string name = kept.filename().string();
      // The copy is named after the drawing's stem and the session login, with more text inside
      // the parentheses, and it keeps the .dxf extension.
      EXPECT_TRUE(name.starts_with("kaart (conflict jan ") && name.ends_with(").dxf")) << name;
      EXPECT_NE(KeptBesideText(error, path).find(name), std::string::npos);
      EXPECT_NE(std::string(error.what()).find("was changed by another program"),
                std::string::npos);
    }
    ASSERT_EQ(kept.parent_path(), folder.path());
    // The kept copy holds the session's text byte for byte, while the original path stays removed
    // or still holds the other program's bytes.
    EXPECT_TRUE(testing::ReadBytes(kept) == mine);
    EXPECT_EQ(fs::exists(path), there);
    if (there) {
      EXPECT_TRUE(testing::ReadBytes(path) == theirs);
    }
    const nlohmann::json seen = testing::Dump(kept);
    EXPECT_EQ(seen["errors"], nlohmann::json::array());
    EXPECT_TRUE(seen["layers"].contains("Werk van jan"));
  }
}

TEST_F(DrawingSessionTest, AConflictNameIsNeverOneInUse) {
  const base::DateTime when = base::DateTime::FromParts(2026, 12, 13, 9, 15, 0);
  // The login's / and : become _, and the time is written as the date, then hours, minutes and
  // seconds joined by dots.
  const fs::path first = ConflictName(path_, "j/a:n", when, os::FileSystem::Real());
  EXPECT_EQ(first.filename().string(), "kaart (conflict j_a_n 2026-12-13 09.15.00).dxf");
  testing::WriteBytes(first, "");
  // With that name already on disk, the next call adds 2 after the time, before the closing
  // parenthesis.
  EXPECT_EQ(ConflictName(path_, "j/a:n", when, os::FileSystem::Real()).filename().string(),
            "kaart (conflict j_a_n 2026-12-13 09.15.00 2).dxf");
}

// Older writers give only entities, or a header and entities; the CAD
// program makes the tables such a file lacks.
TEST(EntityOnlyDrawing, GetsALayerTableWhenALayerIsNeededAndSaves) {
  // Entities only, on layers BOMEN, bomen and Wegen, where BOMEN and bomen differ only in case;
  // the header adds Tekst as the current layer through $CLAYER.
  const std::string entities =
      "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nBOMEN\n10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n21\n"
      "1.0\n31\n0.0\n0\nCIRCLE\n8\nbomen\n10\n5.0\n20\n5.0\n30\n0.0\n40\n2.0\n0\nLINE\n8\n"
      "Wegen\n10\n0.0\n20\n3.0\n30\n0.0\n11\n9.0\n21\n3.0\n31\n0.0\n0\nENDSEC\n0\nEOF\n";
  const std::string header =
      "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$CLAYER\n8\nTekst\n0\nENDSEC\n";
  for (const std::string& text : {entities, header + entities}) {
    SCOPED_TRACE(text.substr(0, 30));
    ScratchFolder folder;
    const fs::path path = folder / "oud.dxf";
    testing::WriteBytes(path, text);
    {
      DrawingSession session(path, "jan");
      Drawing& drawing = *session.drawing();
      // Lacking a layer table, the drawing counts no layers, and opening it is not a change.
      EXPECT_EQ(drawing.LayerCount(), 0u);
      EXPECT_FALSE(drawing.Changed());
      drawing.AddLayer("PRES");
      // Adding PRES builds the table, and the layers the entities use are in it too, so Wegen can
      // be found afterwards.
      EXPECT_TRUE(drawing.FindLayer("Wegen").has_value());
      session.Save();
    }
    const Drawing back(path);
    std::vector<std::string> layers;
    for (std::size_t i = 0; i < back.LayerCount(); ++i)
      layers.push_back(back.LayerName(back.LayerAt(i)));
    // Layer 0 comes first, BOMEN stands for both spellings, Tekst appears only when the header
    // names it, and PRES comes last.
    const std::vector<std::string> expected =
        text.starts_with(header) ? std::vector<std::string>{"0", "BOMEN", "Wegen", "Tekst", "PRES"}
                                 : std::vector<std::string>{"0", "BOMEN", "Wegen", "PRES"};
    EXPECT_EQ(layers, expected);
    // What was there is there as it was.
    const std::string saved = testing::ReadBytes(path);
    // Dropping the last 8 bytes cuts the text just before the final C of ENDSEC, so the saved file
    // must hold the entities unchanged up to that point, while what follows may differ.
    EXPECT_NE(saved.find(entities.substr(0, entities.size() - 8)), std::string::npos);

    const nlohmann::json seen = testing::Dump(path);
    EXPECT_EQ(seen["errors"], nlohmann::json::array());
    EXPECT_EQ(seen["fixes"], nlohmann::json::array());
    EXPECT_TRUE(seen["layers"].contains("PRES"));
    // The new layer PRES gets colour 7.
    EXPECT_EQ(seen["layers"]["PRES"]["color"], 7);
  }
}

}  // namespace
}  // namespace arv::dxf
