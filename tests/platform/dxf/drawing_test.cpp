// The drawing as a file: what is not changed comes back byte for byte, a
// malformed file is refused with its line and nothing is written, a save
// replaces the file whole.
#include "platform/dxf/drawing.h"
#include "platform/dxf/drawing_session.h"

#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "src/base/error.h"
#include "tests/platform/dxf/judge.h"
#include "tests/support/error_of.h"
#include "tests/support/faulty_file_system.h"

namespace arv::dxf {
namespace {

using testing::ScratchFolder;

// Sorted names of every entry in a folder; the tests compare it with the drawing alone to show
// that a failed or finished save leaves no temporary file beside it.
std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A drawing whose $HANDSEED and largest handle the cases choose.
std::string WithHandles(const std::string& seed, const std::string& line_handle) {
  // The text declares block records with handles 1, 1F and 20, a block BOOM with 21 and 22, and
  // one LINE owned by 1F; seed and line_handle are pasted in as given, so cases can put the seed
  // below the line's handle or push either to the top of 64 bits.
  return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\n" + seed +
         "\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nBLOCK_RECORD\n5\n1\n70\n2\n"
         "0\nBLOCK_RECORD\n5\n1F\n330\n1\n100\nAcDbSymbolTableRecord\n100\n"
         "AcDbBlockTableRecord\n2\n*Model_Space\n0\nBLOCK_RECORD\n5\n20\n330\n1\n100\n"
         "AcDbSymbolTableRecord\n100\nAcDbBlockTableRecord\n2\nBOOM\n0\nENDTAB\n0\nENDSEC\n"
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n5\n21\n330\n20\n100\nAcDbEntity\n8\n0\n100\n"
         "AcDbBlockBegin\n2\nBOOM\n70\n0\n10\n0.0\n20\n0.0\n30\n0.0\n0\nENDBLK\n5\n22\n"
         "330\n20\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockEnd\n0\nENDSEC\n0\nSECTION\n2\n"
         "ENTITIES\n0\nLINE\n5\n" +
         line_handle +
         "\n330\n1F\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n10\n0\n20\n0\n30\n0\n11\n1\n"
         "21\n1\n31\n0\n0\nENDSEC\n0\nEOF\n";
}

// Parameterised by the version string handed to the judge's MakeDrawing, so each round-trip check
// runs once per version listed below.
class EzdxfFile : public ::testing::TestWithParam<const char*> {};

TEST_P(EzdxfFile, UntouchedRoundTripIsByteIdentical) {
  ScratchFolder folder;
  testing::MakeDrawing(folder / "lf.dxf", GetParam());
  testing::WriteBytes(folder / "crlf.dxf",
                      testing::WithCrlf(testing::ReadBytes(folder / "lf.dxf")));
  // The same drawing is read once with LF and once with CRLF line ends, and both must come back
  // exactly, so the file's own line ends are kept.
  for (const char* name : {"lf.dxf", "crlf.dxf"}) {
    SCOPED_TRACE(name);
    const std::string original = testing::ReadBytes(folder / name);
    Drawing drawing(folder / name);
    // Asking for what is already so is no change either.
    drawing.AddLayer("BOMEN");
    // FindLayer is dereferenced without a check, so MakeDrawing must put Archief and Verborgen in
    // the drawing of every version.
    drawing.SetLayerLocked(*drawing.FindLayer("Archief"), true);
    drawing.SetLayerOn(*drawing.FindLayer("Verborgen"), false);
    EXPECT_FALSE(drawing.Changed());
    // Both the text in memory and the file after Save must equal the original bytes.
    EXPECT_TRUE(drawing.Text() == original);
    drawing.Save();
    EXPECT_TRUE(testing::ReadBytes(folder / name) == original);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, EzdxfFile, ::testing::Values("R12", "R2018"));

// Each text carries one thing a parser could drop: no newline after EOF, a byte order mark before
// the first code, or CRLF ends with padded codes, an empty line and one more byte after EOF.
TEST(Drawing, KeepsATrailerAMissingFinalNewlineAndAByteOrderMark) {
  for (const std::string text : {
           "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF",
           "\xEF\xBB\xBF"
           "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n",
           "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n\r\n\x1a",
       }) {
    EXPECT_EQ(Drawing(text, "x.dxf").Text(), text);
  }
}

TEST(Drawing, MalformedFilesAreRefusedWithTheirLineAndNothingIsWritten) {
  const std::string header = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n";
  const struct {
    const char* what;
    std::string text;
    const char* message;  // part of the message, with the line where there is one
  } cases[] = {
      {"odd line count", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\n",
       "line 7: the group code 0 has no value line"},
      {"last code without line end", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0",
       "line 7: a group code"},
      {"code no number", "0\nSECTION\n2\nENTITIES\nX1\nfoo\n0\nENDSEC\n0\nEOF\n",
       "line 5: the group code \"X1\" is not a number"},
      {"code no number, CRLF", "0\r\nSECTION\r\n2\r\nENTITIES\r\n\r\nfoo\r\n",
       "line 5: the group code"},
      {"section not closed", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n",
       "line 8: the file ends inside the section ENTITIES opened at line 1"},
      {"end of file in a section", "0\nSECTION\n2\nENTITIES\n0\nEOF\n",
       "line 5: the section ENTITIES opened at line 1 is not closed"},
      {"section in a section", "0\nSECTION\n2\nTABLES\n0\nSECTION\n2\nBLOCKS\n",
       "line 5: a SECTION inside the section TABLES"},
      {"section without name", "0\nSECTION\n0\nENDSEC\n", "line 3: a SECTION without its name"},
      {"code out of range", "0\nSECTION\n2\nENTITIES\n5000\nfoo\n0\nENDSEC\n0\nEOF\n",
       "line 5: the group code 5000 is out of range"},
      {"entity outside a section", "0\nLINE\n8\n0\n0\nEOF\n",
       "line 1: \"LINE\" outside any section"},
      {"handle no number", header + "0\nSECTION\n2\nENTITIES\n0\nLINE\n5\nZZ\n0\nENDSEC\n0\nEOF\n",
       "line 18: the handle \"ZZ\" is not hexadecimal"},
      {"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22), "is a binary DXF file"},
      {"DWG", std::string("AC1032\0\0\0\0\0\x01", 12), "is a DWG file"},
      {"empty", "", "is empty"},
      {"cut off after a section", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n",
       "line 6: the file ends without 0 EOF: it is cut off"},
      {"cut off, CRLF", "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nENDSEC\r\n",
       "line 6: the file ends without 0 EOF"},
      {"handling no number", "0\nSECTION\n2\nHEADER\n9\n$HANDLING\n70\nja\n0\nENDSEC\n0\nEOF\n",
       "line 8: $HANDLING \"ja\" is not a whole number"},
      {"seed no number", "0\nSECTION\n2\nHEADER\n9\n$HANDSEED\n5\n1G\n0\nENDSEC\n0\nEOF\n",
       "line 8: $HANDSEED \"1G\" is no hexadecimal handle of at most 64 bits"},
      {"seed past 64 bits",
       "0\nSECTION\n2\nHEADER\n9\n$HANDSEED\n5\n10000000000000000\n0\nENDSEC\n0\nEOF\n",
       "line 8: $HANDSEED \"10000000000000000\" is no hexadecimal handle of at most 64 bits"},
      // What a file holds is named in an error as text: other bytes as \xNN,
      // and no more than a line's beginning.
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       "line 1: the group code \"\\x89PNG\" is not a number"},
      {"control bytes", "0\n\x1b[2J\xff\xfe\n0\nEOF\n",
       "line 1: \"\\x1B[2J\\xFF\\xFE\" outside any section"},
      {"long garbage", std::string(500, 'x') + "\n1\n",
       "line 1: the group code \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" is not a number"},
  };
  // For every case, the error must hold the expected fragment and the file's name and contain only
  // printable ASCII, and the file's bytes and the folder must stay exactly as they were.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    testing::WriteBytes(folder / "bad.dxf", c.text);
    const std::string error = test_support::ErrorOf([&] { Drawing drawing(folder / "bad.dxf"); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find("bad.dxf"), std::string::npos) << error;
    // Allowing only space to tilde is what makes the binary and control byte cases show \xNN
    // escapes; the long garbage case shows its value cut short and ended by three dots.
    EXPECT_TRUE(std::all_of(error.begin(), error.end(), [](char ch) {
      return ch >= ' ' && ch < 127;
    })) << error;
    // A refused file is neither rewritten nor copied: its bytes stay, and no other entry appears
    // in the folder.
    EXPECT_EQ(testing::ReadBytes(folder / "bad.dxf"), c.text);
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"bad.dxf"});
  }
}

TEST(Drawing, SaveReplacesTheFileWholeAndKeepsItsMode) {
  ScratchFolder folder;
  const auto path = folder / "kaart.dxf";
  testing::MakeDrawing(path, "R2018");
  // A distinctive mode is set first, so the check below shows that Save carries the old file's
  // permission bits over to the replacement.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  Drawing drawing(path);
  drawing.AddLayer("Nieuw");
  EXPECT_TRUE(drawing.Changed());
  const std::string expected = drawing.Text();
  drawing.Save();
  EXPECT_FALSE(drawing.Changed());
  EXPECT_TRUE(testing::ReadBytes(path) == expected);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the permission bits are compared; 07777 masks out the file type.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"kaart.dxf"});
  // The layer was added as Nieuw and is found as nieuw after the file is read again, so layer
  // lookup ignores case.
  EXPECT_TRUE(Drawing(path).FindLayer("nieuw").has_value());
}

// Writes that a disk gives back short, or wrong.
class WritingFileSystem : public test_support::FaultyFileSystem {
 public:
  // The two faults: every write accepts at most 7 bytes, or every write stores its buffer with the
  // lowest bit of the middle byte flipped but still reports the full size.
  enum class Fault { kShortWrites, kWrongBytes };
  explicit WritingFileSystem(Fault fault) : FaultyFileSystem(0, Mode::kOneCall), fault_(fault) {}
  std::size_t Write(Handle file, const char* data, std::size_t size) override {
    if (fault_ == Fault::kShortWrites) {
      // A write may return fewer bytes than asked, so Save has to keep writing until every byte is
      // out.
      return FaultyFileSystem::Write(file, data, std::min<std::size_t>(size, 7));
    }
    std::string bytes(data, size);
    // For a size of 10, the byte at index 5 changes; the returned count is still the full size, so
    // only reading the file back can notice.
    bytes[size / 2] ^= 1;
    return FaultyFileSystem::Write(file, bytes.data(), size);
  }

 private:
  Fault fault_;
};

TEST(Drawing, ShortWritesSaveAndWrongBytesAreCaughtBeforeTheReplace) {
  using Fault = WritingFileSystem::Fault;
  for (const Fault fault : {Fault::kShortWrites, Fault::kWrongBytes}) {
    SCOPED_TRACE(static_cast<int>(fault));
    ScratchFolder folder;
    const auto path = folder / "kaart.dxf";
    const std::string original = WithHandles("100", "2A");
    testing::WriteBytes(path, original);
    Drawing drawing(path);
    drawing.InsertBlock({1, 2, 0}, "BOOM", 1, 1, 1, 0);
    WritingFileSystem fs(fault);
    // InsertBlock gives Save a change to write; ErrorOf returns the thrown message, or "no error"
    // when nothing was thrown.
    const std::string error = test_support::ErrorOf([&] { drawing.Save(fs); });
    EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"kaart.dxf"});
    // Short writes must still end in the whole new file and a cleared Changed flag; the flipped
    // byte must be caught before the replace, so the original stays and the drawing keeps its
    // change.
    if (fault == Fault::kShortWrites) {
      EXPECT_EQ(error, "no error");
      EXPECT_TRUE(testing::ReadBytes(path) == drawing.Text());
      EXPECT_FALSE(drawing.Changed());
    } else {
      EXPECT_NE(error.find(path.string() + " failed: the file read back differs"),
                std::string::npos)
          << error;
      EXPECT_TRUE(testing::ReadBytes(path) == original);
      EXPECT_TRUE(drawing.Changed());
    }
  }
}

// Every call the save makes fails once, by its number: alone (a full disk, a
// lost share) or with everything after it (a kill). The file on disk is
// always the old one or the new one, whole; a failure says so and leaves
// nothing beside it; what a kill leaves goes at the next open.
TEST(Drawing, AFaultAtAnyCallOfTheSaveLeavesOneWholeFile) {
  using Mode = test_support::FaultyFileSystem::Mode;
  for (const Mode mode : {Mode::kOneCall, Mode::kCrash}) {
    int calls = 0;
    // n is the call made to fail; once a run hits no fault, the save made fewer than n calls, so n
    // - 1 is its call count. If Save makes 16 calls, n = 17 is the first clean run and calls
    // becomes 16.
    for (int n = 1; n < 200; ++n) {
      SCOPED_TRACE((mode == Mode::kCrash ? "crash at call " : "fault at call ") +
                   std::to_string(n));
      ScratchFolder folder;
      const auto path = folder / "kaart.dxf";
      const std::string original = WithHandles("100", "2A");
      testing::WriteBytes(path, original);
      Drawing drawing(path);
      drawing.InsertBlock({1, 2, 0}, "BOOM", 1, 1, 1, 0);
      const std::string saved = drawing.Text();
      test_support::FaultyFileSystem fs(n, mode);
      const std::string error = test_support::ErrorOf([&] { drawing.Save(fs); });
      const std::string now = testing::ReadBytes(path);
      // Whatever happened, the file on disk is one of the two complete texts, never a mix or a
      // cut-off copy.
      EXPECT_TRUE(now == original || now == saved);
      if (!fs.Failed()) {
        EXPECT_EQ(error, "no error");
        EXPECT_TRUE(now == saved);
        calls = n - 1;
        break;
      }
      if (error == "no error") {
        // Only the folder's sync may fail once the file is in place.
        EXPECT_TRUE(now == saved);
      } else {
        // A reported failure leaves the old file, keeps the drawing changed so it can be saved
        // again, and names the path.
        EXPECT_TRUE(now == original);
        EXPECT_TRUE(drawing.Changed());
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
      }
      // After a one-off fault, Save leaves only the drawing behind; after a crash, nothing after
      // call n runs, so leftovers go only when the next DrawingSession opens, and that session
      // adds its own lock file.
      if (mode == Mode::kOneCall) {
        EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"kaart.dxf"});
      } else {
        const DrawingSession next(path, "jan");
        // The reopened session must see exactly the bytes now on disk, old or new.
        EXPECT_TRUE(next.drawing()->Text() == now);
        EXPECT_EQ(FolderNames(folder.path()),
                  (std::vector<std::string>{"kaart.dxf", "kaart.dxf.lock"}));
      }
    }
    // Check, read, write beside, sync, read back, replace, sync the folder.
    EXPECT_GE(calls, 15) << "the save makes fewer calls than it should";
  }
}

TEST(Drawing, SaveIntoAMissingFolderFailsAndLeavesNothing) {
  ScratchFolder folder;
  const std::string text = "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
  // Building from text needs no file, so the missing folder shows up only at Save, which must
  // throw and create neither the folder nor a file in it.
  Drawing drawing(text, folder / "gone" / "kaart.dxf");
  EXPECT_THROW(drawing.Save(), base::Error);
  EXPECT_TRUE(FolderNames(folder.path()).empty());
}

TEST(Drawing, R12HandlesCountUnlessHandlingIsZero) {
  const std::string body =
      "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nBOOM\n70\n0\n10\n0\n20\n0\n30\n0\n"
      "0\nENDBLK\n8\n0\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n5\n2A\n8\n0\n2\n"
      "BOOM\n10\n1\n20\n2\n30\n0\n0\nENDSEC\n0\nEOF\n";
  // With no $HANDLING, or with any value but 0, including negative and space-padded ones, handles
  // are read and new ones given; only 0 turns them off, so the insert then gets no handle.
  const struct {
    const char* handling;  // none: the header does not say
    bool handles;
  } cases[] = {{nullptr, true}, {"1", true},      {"2", true},
               {"-1", true},    {"     1", true}, {"0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handling != nullptr ? c.handling : "none");
    const std::string header =
        c.handling == nullptr
            ? std::string()
            : "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$HANDLING\n70\n" +
                  std::string(c.handling) + "\n0\nENDSEC\n";
    Drawing drawing(header + body, "oud.dxf");
    // The file holds 2A and the lookup uses 2a, so handles match regardless of case.
    ASSERT_EQ(drawing.FindEntity("2a").has_value(), c.handles);
    const RecordId added = drawing.InsertBlock({}, "BOOM", 1, 1, 1, 0);
    // With handles on and no $HANDSEED, the new insert gets 2B, one past the largest handle in the
    // file.
    EXPECT_EQ(drawing.EntityHandle(added), c.handles ? "2B" : "");
    if (c.handles) {
      EXPECT_EQ(drawing.InsertionPoint(*drawing.FindEntity("2A")).y, 2);
    }
  }
}

TEST(Drawing, NewHandlesPassBothTheSeedAndEveryHandleInTheFile) {
  // Traced: seed 100 above 2A gives 100 and moves the seed to 101; seed 10 below 2A gives 2B and
  // seed 2C; a line at FFFFFFFFFFFFFFFD leaves one handle, FFFFFFFFFFFFFFFE, after which the seed
  // FFFFFFFFFFFFFFFF yields nothing.
  const struct {
    const char* seed;
    const char* line;
    const char* first;       // handle of the first insert; empty: none is left
    const char* seed_after;  // $HANDSEED after the first insert
    bool second;             // whether a second insert gets a handle
  } cases[] = {
      {"100", "2A", "100", "101", true},
      {"10", "2A", "2B", "2C", true},  // a seed below a handle in use
      {"10", "fffffffffffffffd", "FFFFFFFFFFFFFFFE", "FFFFFFFFFFFFFFFF", false},
      // The seed names the next free handle: past the last one it has no value.
      {"10", "fffffffffffffffe", "", "", false},
      {"10", "FFFFFFFFFFFFFFFF", "", "", false},
      {"FFFFFFFFFFFFFFFF", "2A", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.seed) + " " + c.line);
    Drawing drawing(WithHandles(c.seed, c.line), "h.dxf");
    // With no handle left, the insert must fail before changing anything: the seed stays as read
    // and Changed stays false.
    if (*c.first == '\0') {
      const std::string error =
          test_support::ErrorOf([&] { drawing.InsertBlock({}, "BOOM", 1, 1, 1, 0); });
      EXPECT_NE(error.find("h.dxf has no free handle left"), std::string::npos) << error;
      EXPECT_EQ(drawing.HeaderText("$HANDSEED"), c.seed);
      EXPECT_FALSE(drawing.Changed());
      continue;
    }
    const RecordId first = drawing.InsertBlock({}, "BOOM", 1, 1, 1, 0);
    EXPECT_EQ(drawing.EntityHandle(first), c.first);
    EXPECT_EQ(drawing.HeaderText("$HANDSEED"), c.seed_after);
    if (!c.second) {
      // The second insert fails once the seed is at the top, and it leaves the seed where the
      // first insert put it.
      EXPECT_THROW(drawing.InsertBlock({}, "BOOM", 1, 1, 1, 0), base::Error);
      EXPECT_EQ(drawing.HeaderText("$HANDSEED"), c.seed_after);
      continue;
    }
    const RecordId second = drawing.InsertBlock({}, "BOOM", 1, 1, 1, 0);
    // The new handle finds its own record in this drawing, and after the written text is parsed
    // again it finds an entity with the same handle.
    EXPECT_EQ(*drawing.FindEntity(drawing.EntityHandle(second)), second);
    // What was written reads back the same.
    Drawing again(drawing.Text(), "h.dxf");
    EXPECT_EQ(again.EntityHandle(*again.FindEntity(drawing.EntityHandle(second))),
              drawing.EntityHandle(second));
  }
}

// A header variable without a value (the next tag names another variable or
// ends the header) is no value: a new seed written after it reads back.
TEST(Drawing, AHeaderVariableWithoutAValueIsPassedOver) {
  std::string text = WithHandles("100", "2A");
  const std::string seed = "9\n$HANDSEED\n5\n100\n";
  // The seed line loses its value, so $HANDSEED is followed directly by the 0 ENDSEC tag.
  text.replace(text.find(seed), seed.size(), "9\n$HANDSEED\n");
  Drawing drawing(text, "h.dxf");
  // A variable with no value reads as absent, not as an empty string.
  EXPECT_EQ(drawing.HeaderText("$HANDSEED"), std::nullopt);
  drawing.InsertBlock({}, "BOOM", 1, 1, 1, 0);
  const Drawing again(drawing.Text(), "h.dxf");
  // Parsing the text again after the insert must find the seed the drawing holds and give
  // identical text.
  EXPECT_EQ(again.HeaderText("$HANDSEED"), drawing.HeaderText("$HANDSEED"));
  EXPECT_TRUE(again.Text() == drawing.Text());
}

// Every group code right-aligned to three places, as many CAD programs write.
std::string Padded(const std::string& text) {
  // Lines alternate code, value, code, starting with a code. A code line shorter than 4 bytes with
  // its newline is padded on the left, so 0 becomes two spaces and 0, 10 gains one space, and 330
  // stays as it is.
  std::string out;
  bool code_line = true;
  for (std::size_t at = 0; at < text.size();) {
    // Taking the minimum with size - 1 makes a last line without a newline end at the end of the
    // text instead of at npos.
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    const std::string line = text.substr(at, end - at);
    if (code_line && line.size() < 4) out.append(4 - line.size(), ' ');
    out += line;
    code_line = !code_line;
    at = end;
  }
  return out;
}

TEST(Drawing, NewTagsTakeTheLayoutOfTheFirstTagThatIsNoComment) {
  // The comment lines stay unpadded and LF even when the tags are padded or CRLF, so the expected
  // layout can only come from the first real tag; the last case pairs comments with unpadded
  // codes.
  const struct {
    const char* comment;
    bool padded;
    bool crlf;
  } cases[] = {
      {"", true, false},
      {"999\ndxflib 3.26.4.0\n", true, false},
      {"999\ndxflib 3.26.4.0\n", true, true},
      {"999\ncomment\n999\nanother\n", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.comment) + (c.padded ? " padded" : "") + (c.crlf ? " CRLF" : ""));
    std::string text = WithHandles("100", "2A");
    if (c.padded) text = Padded(text);
    text = c.comment + text;
    if (c.crlf) text = testing::WithCrlf(text);
    Drawing drawing(text, "h.dxf");
    drawing.InsertBlock({2, 3, 0}, "BOOM", 1, 1, 1, 0);
    const std::string eol = c.crlf ? "\r\n" : "\n";
    const std::string code = c.padded ? "  0" : "0";
    const std::string added = code + eol + "INSERT" + eol;
    EXPECT_NE(drawing.Text().find(added), std::string::npos) << drawing.Text();
    // No new tag may be written unpadded with LF among padded or CRLF tags.
    EXPECT_EQ(drawing.Text().find("\n0\nINSERT"), std::string::npos);
    // The comments before the first tag stay at the start of the text as they were.
    EXPECT_TRUE(drawing.Text().starts_with(c.crlf ? testing::WithCrlf(c.comment) : c.comment));
  }
}

TEST(Drawing, AWriteProtectedDrawingIsNotSavedOverEvenByRoot) {
  ScratchFolder folder;
  const auto path = folder / "kaart.dxf";
  const std::string original = WithHandles("100", "2A");
  testing::WriteBytes(path, original);
  // The refusal is expected even when the test runs as root, whom permission bits do not stop, so
  // it cannot depend on an open for writing failing.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  Drawing drawing(path);
  drawing.InsertBlock({}, "BOOM", 1, 1, 1, 0);
  const std::string error = test_support::ErrorOf([&] { drawing.Save(); });
  EXPECT_NE(
      error.find("cannot save the drawing " + path.string() + ": the file is write-protected"),
      std::string::npos)
      << error;
  EXPECT_TRUE(testing::ReadBytes(path) == original);
  EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"kaart.dxf"});
  EXPECT_TRUE(drawing.Changed());
}

// A reader of the whole drawing (its picture) sees what a save would write:
// the file's own records with every change, new ones where they are
// written, erased ones gone; values as the file has them, with their line.
TEST(Drawing, VisitedRecordsAreTheDrawingAsASaveWritesIt) {
  // CRLF text is used so that the loop below can split every tag on \r\n alone.
  Drawing drawing(testing::WithCrlf(WithHandles("30", "2A")), "plan.dxf");
  drawing.AddLayer("Bomen");
  const RecordId tree = drawing.InsertBlock({1, 2, 0}, "BOOM", 1, 1, 1, 0);
  drawing.SetEntityLayer(tree, "Bomen");
  drawing.SetEntityColor(tree, 3);
  const RecordId other = drawing.InsertBlock({5, 6, 0}, "BOOM", 1, 1, 1, 0);
  // Layer 0 holds the LINE and the second insert; the first insert was moved to Bomen, so exactly
  // two entities are erased.
  EXPECT_EQ(drawing.EraseLayerEntities("0"), 2u);
  EXPECT_TRUE(drawing.Erased(other));

  std::vector<std::pair<int, std::string>> written;
  const std::string text = drawing.Text();
  // Splits the saved text into code and value pairs; this relies on every line ending in \r\n, the
  // last one included.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t code_end = text.find("\r\n", at);
    const std::size_t value_end = text.find("\r\n", code_end + 2);
    written.emplace_back(std::stoi(text.substr(at, code_end - at)),
                         text.substr(code_end + 2, value_end - code_end - 2));
    at = value_end + 2;
  }
  std::vector<std::pair<int, std::string>> visited;
  std::vector<std::pair<std::string, Drawing::Section>> sections;
  std::vector<std::size_t> lines;
  // VisitRecords calls back once per record with its section and tags; the first tag's value is
  // the record's type, such as INSERT or LAYER.
  drawing.VisitRecords([&](Drawing::Section section, std::span<const Drawing::TagView> tags) {
    sections.emplace_back(std::string(tags.front().value), section);
    for (const Drawing::TagView& tag : tags) {
      visited.emplace_back(tag.code, std::string(tag.value));
      lines.push_back(drawing.LineOfValue(tag.value));
    }
  });
  EXPECT_EQ(visited, written);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), 2u) << "the value of the first tag";
  const auto type = [&](const char* name) {
    return std::find_if(sections.begin(), sections.end(),
                        [&](const auto& s) { return s.first == name; });
  };
  ASSERT_NE(type("INSERT"), sections.end());
  EXPECT_EQ(type("INSERT")->second, Drawing::Section::kEntities);
  EXPECT_EQ(type("LINE"), sections.end()) << "erased";
  ASSERT_NE(type("LAYER"), sections.end());
  EXPECT_EQ(type("LAYER")->second, Drawing::Section::kTables);
  // Values that are new or changed have no line in the file.
  for (std::size_t i = 0; i < visited.size(); ++i) {
    // Bomen appears only as the added layer's name and as the insert's new layer, neither of which
    // is in the file, so their line is 0.
    if (visited[i].second == "Bomen") {
      EXPECT_EQ(lines[i], 0u);
    }
  }
}

}  // namespace
}  // namespace arv::dxf
