// The script runner and its transcript on a real installation, with the CAD
// double: what each line does, what it prints, and the lines it refuses.
#include "app/script.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "tests/automation/server_fixture.h"

namespace arv::app {
namespace {

// An empty list is accepted as no handles, but an empty piece anywhere in a list, before, between
// or after commas, throws ScriptError. The program test checks that the command line's --select
// follows this same rule.
TEST(SplitHandles, OneRuleForTheScriptAndTheCommandLine) {
  using Handles = std::vector<std::string>;
  struct Case {
    std::string_view list;
    Handles handles;  // empty with refused: an error
    bool refused;
  };
  const Case cases[] = {
      {"", {}, false},
      {"2F", {"2F"}, false},
      {"30,31,2F", {"30", "31", "2F"}, false},
      {"1,,2", {}, true},
      {",1", {}, true},
      {"1,", {}, true},
      {",", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list));
    if (c.refused) {
      EXPECT_THROW(SplitHandles(c.list), ScriptError);
    } else {
      EXPECT_EQ(SplitHandles(c.list), c.handles);
    }
  }
}

class ScriptTest : public fixtures::ServerFixture {
 protected:
  // transcript_ writes to out_, and ui_ writes through transcript_. The members are declared in
  // that order, so each is built before anything uses it. Four inserts with the handles 30 to 33
  // are added to the document.
  ScriptTest() : transcript_(out_), ui_(transcript_) {
    for (const char* handle : {"30", "31", "32", "33"}) {
      doc().AddInsert(handle, "BOOM", "Bomen", {1, 2, 0});
    }
  }

  // A server whose windowing is the transcript.
  automation::Server& session() {
    // The runner is built once and shared by every Script call, so successive calls continue one
    // session. windowing_ is set to the transcript UI before the first use.
    if (!runner_) {
      windowing_ = &ui_;
      runner_ = std::make_unique<ScriptRunner>(ScriptSeams{
          server(), ui_, transcript_,
          [this](std::vector<std::string> handles) {
            // A selection becomes the document's previous selection. An empty one sets users3 to
            // SELSETLEEG, which is what the empty-selection test reads.
            doc().previous_selection = std::move(handles);
            doc().SetVariable("users3", doc().previous_selection.empty() ? "SELSETLEEG" : "");
          },
          [this] { return process_.ended > 0; }});
    }
    return server();
  }

  // Runs the script; returns the exit status, the transcript in lines.
  int Script(const std::string& text) {
    session();
    std::istringstream in(text);
    // A fresh stream is used for each call, but the runner and the transcript are kept.
    status_ = runner_->RunAll(in, errors_);
    return status_;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out_.str());
    // getline drops the newline of the last line, so a transcript ending in '\n' yields no empty
    // trailing line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::ostringstream out_, errors_;
  Transcript transcript_;
  TranscriptUi ui_;
  std::unique_ptr<ScriptRunner> runner_;
  int status_ = -1;
};

TEST(Transcript, EscapesLineBreaksAndBackslashes) {
  // CR becomes \r, LF becomes \n, and a backslash is doubled, so each event stays on one line and
  // can be read back unambiguously.
  EXPECT_EQ(EscapeText("a\r\nb\\c"), "a\\r\\nb\\\\c");
  std::ostringstream out;
  Transcript(out).Event("message", "x\ny");
  EXPECT_EQ(out.str(), "message: x\\ny\n");
}

TEST_F(ScriptTest, AnInspectionSessionPrintsWhatHappens) {
  // A UTF-8 byte-order mark, comment lines, indented comments, blank lines and a CRLF ending
  // produce no output. Only the question, the answer and the dump are printed.
  EXPECT_EQ(Script("\xEF\xBB\xBF# a comment\n  \n  # indented\r\nselect 31\nanswer yes\ncall "
                   "BoomControleBeheer\n"
                   "set frmArvelon.txtOorzaak Holte in stam\n"
                   "tab frmArvelon.TabStrip Details\n"
                   "check frmArvelon.chkCk3 1\n"
                   "pick frmArvelon.cboUrgentie 1\n"
                   "dump frmArvelon\n"),
            0)
      << errors_.str();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u) << out_.str();
  EXPECT_EQ(lines[0], "question: Er is vandaag al een controle ingevoerd, wilt u deze wijzigen?");
  // The answer was queued before the call and is printed after the question it answers.
  EXPECT_EQ(lines[1], "answer: yes");
  ASSERT_TRUE(lines[2].starts_with("state: "));
  // ordered_json keeps the keys in the order they were printed, which the check on the first
  // control relies on.
  const auto state = nlohmann::ordered_json::parse(lines[2].substr(7));
  EXPECT_EQ(state["form"], "frmArvelon");
  EXPECT_EQ(state["caption"], "Boom Controle");
  EXPECT_EQ(state["visible"], true);
  EXPECT_EQ(state["topmost"], true);
  EXPECT_EQ(state["width"], 4175);
  EXPECT_EQ(state["height"], 9515);
  const auto& c = state["controls"];
  EXPECT_EQ(c["txtOorzaak"]["text"], "Holte in stam");
  EXPECT_EQ(c["chkCk3"]["value"], 1);
  EXPECT_EQ(c["chkCk3"]["caption"], "Ernstige mechanische belasting");
  EXPECT_EQ(c["cboUrgentie"]["index"], 1);
  EXPECT_EQ(c["cboUrgentie"]["items"][1], nlohmann::ordered_json::array({"Korte termijn", 0}));
  EXPECT_EQ(c["cboWijk"]["items"][0], nlohmann::ordered_json::array({"Centrum", 1}));
  EXPECT_EQ(c["TabStrip"]["index"], 2);
  EXPECT_EQ(c["frmKroon"]["visible"], true);
  EXPECT_EQ(c["cmdOK"]["caption"], "&OK");
  EXPECT_EQ(c["txtOorzaak"]["enabled"], true);
  EXPECT_EQ(c["txtMaatregel"]["enabled"], false);
  EXPECT_EQ(c["cboWijk"]["left"], 1440);
  EXPECT_FALSE(c["txtOorzaak"].contains("items"));
  EXPECT_FALSE(c["lblWijk"].contains("text"));
  // Declaration order is kept.
  EXPECT_EQ(c.begin().key(), "TabStrip");
}

TEST_F(ScriptTest, LinesThatCannotBeCarriedOutStopTheScript) {
  struct Case {
    const char* line;
    const char* says;
  };
  const Case cases[] = {
      {"jump frmArvelon.cmdOK", "unknown script line"},
      {"dump FrmSelect", "form 'FrmSelect' does not exist (yet)"},
      {"set frmArvelon.txtNergens x", "has no control 'txtNergens'"},
      {"set frmArvelon.cmdOK x", "typing is not possible on cmdOK"},
      {"pick frmArvelon.cboWijk 3", "cboWijk has no entry 3"},
      {"pick frmArvelon.cboWijk een", "must be a whole number"},
      {"check frmArvelon.chkCk1 1", "chkCk1 is disabled"},
      {"tab frmArvelon.TabStrip Kaart", "has no tab 'Kaart'"},
      {"answer misschien", "answer takes yes or no"},
      {"click frmArvelon", "is not FORM.CONTROL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Both streams are cleared for each case, but the session and its open dialog carry over into
    // the next case.
    out_.str("");
    errors_.str("");
    EXPECT_EQ(
        Script(std::string("select 2F\ncall BoomEigenschappen\n") + c.line + "\ndump frmArvelon\n"),
        1);
    EXPECT_NE(errors_.str().find("script line 3: "), std::string::npos) << errors_.str();
    EXPECT_NE(errors_.str().find(c.says), std::string::npos) << errors_.str();
    EXPECT_TRUE(Lines().empty()) << out_.str();  // the dump after it never ran
  }
}

TEST_F(ScriptTest, AQuestionWithoutAnAnswerStopsAfterPrintingIt) {
  EXPECT_EQ(Script("select 31\ncall BoomControleBeheer\ndump frmArvelon\n"), 1);
  EXPECT_EQ(Lines(),
            (fixtures::Strings{
                "question: Er is vandaag al een controle ingevoerd, wilt u deze wijzigen?"}));
  // A question with nothing queued is printed first, then the script stops with status 1.
  EXPECT_NE(errors_.str().find("no queued answer"), std::string::npos);
}

TEST_F(ScriptTest, TheServerEndingItselfEndsTheScript) {
  install_.Project("delete from kaart");
  // After the server ends, the remaining call prints nothing and the status stays 0.
  EXPECT_EQ(Script("select 2F\ncall BoomEigenschappen\ncall AlleBomen\n"), 0);
  EXPECT_EQ(Lines(),
            (fixtures::Strings{"message: geen kaarten gevonden voor 'noord.dwg'", "ended"}));
}

TEST_F(ScriptTest, ErrorsOfACallAndOfAnEventArePrintedAndTheScriptGoesOn) {
  // With the CAD double not running, the call's failure becomes an "error:" line and the script
  // goes on with status 0.
  cad_.running = false;
  EXPECT_EQ(Script("call AlleBomen\n"), 0);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_TRUE(Lines()[0].starts_with("error: ")) << Lines()[0];

  cad_.running = true;
  out_.str("");
  EXPECT_EQ(Script("select 2F\ncall BoomEigenschappen\n"), 0);
  // The table is dropped after the dialog has opened, so only the pick's event fails. out_ was
  // cleared before this second part and the properties call printed nothing, so the single line is
  // that error.
  install_.Project("drop table objec");
  EXPECT_EQ(Script("pick frmArvelon.cboWijk 1\nclick frmArvelon.cmdCancel\n"), 0);
  ASSERT_EQ(Lines().size(), 1u) << out_.str();
  EXPECT_TRUE(Lines()[0].starts_with("error: ")) << Lines()[0];
  // After the event's error, the cancel still runs and closes the dialog.
  EXPECT_FALSE(session().frmArvelon().Visible());
}

TEST_F(ScriptTest, AnEmptySelectionIsTheCadSidesEmptyPick) {
  // A bare select passes an empty list, which the seam turns into the CAD side's empty pick.
  EXPECT_EQ(Script("select\ncall BoomEigenschappen\n"), 0);
  EXPECT_EQ(doc().GetVariable("users3"), base::Variant("SELSETLEEG"));
  EXPECT_EQ(Lines(),
            (fixtures::Strings{"message: users3",
                               "message: Er zijn geen bomen gevonden in de selectieset."}));
}

}  // namespace
}  // namespace arv::app
