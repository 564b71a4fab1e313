// The dialogs in a real X server with a real window manager (openbox, which
// the test starts on the display it is given, e.g. by xvfb-run): every
// opening, also the first of a fresh server, must end with the window mapped,
// titled with its caption alone, and kept above an ordinary window that
// stands in for the CAD program. The X tools judge what the server and the
// window manager made of it.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "tests/platform/qt/view_support.h"

namespace arv::qt::testing {
namespace {

using namespace std::chrono_literals;

QString Output(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(5000)) return {};
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString Id(WId window) {
  return QStringLiteral("0x%1").arg(window, 0, 16);
}

// The managed windows from bottom to top, as the window manager stacks them.
QList<WId> Stacking() {
  const QString out = Output("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
  QList<WId> windows;
  const qsizetype hash = out.indexOf(u'#');
  if (hash < 0) return windows;
  for (const QString& id : out.mid(hash + 1).split(u',', Qt::SkipEmptyParts)) {
    windows.push_back(id.trimmed().toULongLong(nullptr, 16));
  }
  return windows;
}

bool Viewable(WId window) {
  return Output("xwininfo", {"-id", Id(window)}).contains(QStringLiteral("Map State: IsViewable"));
}

// The title the window manager shows.
QString Title(WId window) {
  const QString out = Output("xprop", {"-id", Id(window), "_NET_WM_NAME"});
  const qsizetype quote = out.indexOf(u'"');
  return quote < 0 ? QString() : out.mid(quote + 1).chopped(2);
}

bool KeptAbove(WId window) {
  return Output("xprop", {"-id", Id(window), "_NET_WM_STATE"})
      .contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
}

class WindowManagerTest : public fixtures::ServerFixture {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
        << "this test needs an X display (run it under xvfb-run)";
    window_manager_ = new QProcess;
    window_manager_->start("openbox", {"--sm-disable"});
    ASSERT_TRUE(window_manager_->waitForStarted(5000)) << "openbox did not start";
    const bool ready = QTest::qWaitFor(
        [] {
          return Output("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains(u'#');
        },
        5000);
    ASSERT_TRUE(ready) << "openbox did not take the display";
  }
  static void TearDownTestSuite() {
    if (window_manager_ == nullptr) return;
    window_manager_->terminate();
    window_manager_->waitForFinished(5000);
    delete window_manager_;
    window_manager_ = nullptr;
  }

  WindowManagerTest() {
    cad_window_.setWindowTitle(QStringLiteral("CAD"));
    cad_window_.resize(640, 480);
    cad_window_.show();
  }
  // A server and windows as a new process of the add-on has them: no
  // dialog was ever shown.
  void Fresh() {
    fresh_windows_.reset();
    server_.reset();
    records_.reset();
    fresh_windows_ = std::make_unique<QtWindowing>();
    windowing_ = fresh_windows_.get();
  }
  automation::Server& FreshSession() {
    automation::Server& s = server();
    fresh_windows_->Connect(s.Events());
    return s;
  }

  // The form's window is mapped, and stays above the CAD program's window
  // after that one was brought to the front.
  void ExpectOnTop(const char* form, int opening) {
    SCOPED_TRACE(std::string(form) + ", opening " + std::to_string(opening));
    host::Form& model = server().Forms().Get(form);
    ASSERT_TRUE(model.Visible());
    FormView* view = fresh_windows_->ViewOf(model);
    ASSERT_NE(view, nullptr);
    const WId dialog = view->winId();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Viewable(dialog) && Stacking().contains(dialog); }, 2000))
        << form << " never appeared";
    cad_window_.raise();
    cad_window_.activateWindow();
    const WId cad = cad_window_.winId();
    const auto above = [&] {
      const QList<WId> stack = Stacking();
      return stack.contains(cad) && stack.indexOf(dialog) > stack.indexOf(cad);
    };
    EXPECT_TRUE(QTest::qWaitFor(above, 2000)) << form << " is not above the CAD window";
    EXPECT_TRUE(KeptAbove(dialog));
    EXPECT_EQ(Title(dialog).toStdString(), model.Caption()) << "the caption alone";
    EXPECT_TRUE(Viewable(dialog));
  }
  // The window as the screen shows it, frame and title included, to be
  // looked at (ARV_GRAB_DIR).
  void Screenshot(const char* form, const char* file) {
    FormView& view = *fresh_windows_->ViewOf(server().Forms().Get(form));
    QTest::qWait(100);  // painted, also the frame
    const QRect frame = view.frameGeometry();
    const QPixmap shot =
        view.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    ASSERT_TRUE(QDir().mkpath(ARV_GRAB_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(ARV_GRAB_DIR "/") + file + ".png"));
  }
  void ExpectGone(const char* form) {
    FormView* view = fresh_windows_->ViewOf(server().Forms().Get(form));
    ASSERT_NE(view, nullptr);
    const WId dialog = view->winId();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Viewable(dialog); }, 2000)) << form;
  }

  static QProcess* window_manager_;
  QWidget cad_window_;
  std::unique_ptr<QtWindowing> fresh_windows_;
};

QProcess* WindowManagerTest::window_manager_ = nullptr;

TEST_F(WindowManagerTest, EveryOpeningOfEveryDialogIsMappedAndOnTop) {
  constexpr int kOpenings = 12;
  for (int opening = 1; opening <= kOpenings; ++opening) {
    Fresh();
    automation::Server& session = FreshSession();
    host::EventRunner& user = session.Events();
    Call("BoomEigenschappen", "2F");
    ExpectOnTop("frmArvelon", opening);
    if (opening == 1) Screenshot("frmArvelon", "window-frmArvelon");

    user.Click(session.frmArvelon().cmdSoort);
    ExpectOnTop("FrmSelect", opening);
    if (opening == 1) Screenshot("FrmSelect", "window-FrmSelect");
    ExpectGone("frmArvelon");
    user.Key(session.FrmSelect().TxtSearch, 27);
    ExpectOnTop("frmArvelon", opening);
    ExpectGone("FrmSelect");
    user.Click(session.frmArvelon().cmdCancel);
    ExpectGone("frmArvelon");

    Call("DateProblemen", "2F");
    ExpectOnTop("frmBoomColors", opening);
    if (opening == 1) Screenshot("frmBoomColors", "window-frmBoomColors");
    user.Click(session.Forms().Get("frmBoomColors").Get<host::Button>("cmdCancel"));
    ExpectGone("frmBoomColors");
    if (HasFatalFailure()) return;
  }
}

TEST_F(WindowManagerTest, AQuestionComesAboveItsDialogAndIsAnsweredByItsKey) {
  doc().AddInsert("30", "BOOM", "Bomen", {1, 2, 0});
  Fresh();
  FreshSession();
  // Tree 30 was inspected within its period: the question comes first.
  bool asked = false;
  QTimer::singleShot(0, [&] {
    QWidget* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = QApplication::activeModalWidget()); }, 2000));
    const WId id = box->winId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Viewable(id) && Stacking().contains(id); }, 2000));
    EXPECT_TRUE(KeptAbove(id));
    EXPECT_EQ(Title(id), QStringLiteral("Arvelon"));
    QTest::qWait(100);
    const QRect frame = box->frameGeometry();
    ASSERT_TRUE(QDir().mkpath(ARV_GRAB_DIR));
    EXPECT_TRUE(box->screen()
                    ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                    .save(ARV_GRAB_DIR "/window-question.png"));
    asked = true;
    QTest::keyClick(box, Qt::Key_J);
  });
  Call("BoomControleBeheer", "30");
  EXPECT_TRUE(asked);
  ExpectOnTop("frmArvelon", 1);
}

}  // namespace
}  // namespace arv::qt::testing
