// A windowed session of the program on a real installation: one call, then
// the real windows (offscreen) until no dialog is shown.
#include "app/windowed.h"

#include <QTest>
#include <sstream>

#include "tests/platform/qt/view_support.h"

namespace arv::app {
namespace {

class WindowedSessionTest : public qt::testing::ViewSession {
 protected:
  // Runs the session of one call; `user` acts in the windows once they run.
  void Session(const std::string& mode, std::function<void()> user = {}) {
    session();
    if (user) QTimer::singleShot(0, std::move(user));
    RunWindowedSession(session(), windows_, mode, transcript_,
                       [this] { return process_.ended > 0; });
  }
  void Click(const char* form, const char* button) {
    QTest::mouseClick(&Widget<QPushButton>(form, button), Qt::LeftButton);
  }

  std::ostringstream out_;
  Transcript transcript_{out_};
};

TEST_F(WindowedSessionTest, TheWindowsRunUntilNoDialogIsShown) {
  doc().previous_selection = {"2F"};
  bool swapped = false;
  Session("BoomEigenschappen", [&] {
    // The search dialog takes the tree dialog's place: the session goes on.
    Click("frmArvelon", "cmdSoort");
    QTest::keyClick(&Widget<QLineEdit>("FrmSelect", "TxtSearch"), Qt::Key_Escape);
    swapped = View("frmArvelon").isVisible();
    Click("frmArvelon", "cmdCancel");
  });
  EXPECT_TRUE(swapped);
  EXPECT_FALSE(windows_.AnyShown());
  EXPECT_EQ(out_.str(), "");
}

TEST_F(WindowedSessionTest, ACallThatShowsNoWindowEndsTheSessionAtOnce) {
  // The start-up fails: its message, then the server ends itself.
  install_.Project("delete from kaart");
  doc().previous_selection = {"2F"};
  qt::testing::BoxAnswers boxes;
  boxes.Queue(QMessageBox::Ok);
  Session("BoomEigenschappen");
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"geen kaarten gevonden voor 'noord.dwg'"});
  EXPECT_EQ(out_.str(), "ended\n");
}

TEST_F(WindowedSessionTest, AFaultOfTheProgramInAnEventEndsTheSession) {
  doc().previous_selection = {"2F"};
  session().frmArvelon().cmdCancel.on_click = [] { throw std::logic_error("kapot"); };
  EXPECT_THROW(Session("BoomEigenschappen", [&] { Click("frmArvelon", "cmdCancel"); }),
               std::logic_error);
  EXPECT_TRUE(windows_.AnyShown()) << "the dialog was not hidden, the loop ended anyway";
  expect_fault_ = true;
}

}  // namespace
}  // namespace arv::app
