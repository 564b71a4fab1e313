// The map window offscreen, on a real installation and a drawing ezdxf made:
// picking by click and by window, an editing mode on what was picked, a
// presentation whose copies and counts show at once, a layer switched off,
// and the question on closing with changes.
#include "app/map_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTest>

#include <nlohmann/json.hpp>

#include "platform/qt/qt_windowing.h"
#include "platform/sqlite/record_sources.h"
#include "tests/automation/installation.h"
#include "tests/doubles/fixed_process.h"
#include "tests/doubles/memory_settings.h"
#include "tests/platform/dxf/judge.h"
#include "tests/support/temp_folder.h"
#include "tools/demo/demo.h"

namespace arv::app {
namespace {

namespace fs = std::filesystem;

// Each test opens a fresh installation whose Zuid drawing is made by the DXF helper, registers
// that drawing's tree handles with the installation, and shows the window.
class MapWindowTest : public ::testing::Test {
 protected:
  MapWindowTest() {
    process_.program_folder = install_.ProgramFolder();
    drawing_ = install_.Root() / "Zuid.dxf";
    made_ = dxf::testing::MakeDrawing(drawing_, "R2018");
    // The handles the helper wrote are entered as the Zuid trees, so the records and the drawing
    // agree.
    install_.ZuidTrees(made_["trees"].get<std::vector<std::string>>());
    host_.Open(drawing_);
    // The server is made on the first call the window sends through this factory, and the
    // windowing is connected to its events only then. server() is valid only after such a call.
    window_ = std::make_unique<MapWindow>(
        host_, windows_,
        [this]() -> automation::Server& {
          if (!server_) {
            server_ = std::make_unique<automation::Server>(
                automation::ServerSeams{host_, settings_, windows_, process_, records_, locale_});
            windows_.Connect(server_->Events());
          }
          return *server_;
        },
        locale_);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // The trees near the origin fill the view.
    window_->view().ZoomTo(QRectF(-10, -12, 35, 28));
  }
  // ask_save answers 0, so tearing down a window with changes closes it without saving and without
  // waiting for an answer.
  ~MapWindowTest() override {
    window_->ask_save = [](const std::string&) { return 0; };
    window_.reset();
  }

  std::string Tree(int i) const { return made_["trees"][i].get<std::string>(); }
  // Maps a world point to the screen through the view's current transform, so it depends on the
  // zoom set before it.
  QPoint Screen(double x, double y) {
    return window_->view().WorldToScreen().map(QPointF(x, y)).toPoint();
  }
  automation::Server& server() { return *server_; }
  QImage Frame() { return window_->view().grab().toImage(); }
  // Whether anything but white shows around a point of the screen.
  bool Inked(const QImage& frame, QPoint at) {
    // Looks at the 5 by 5 pixel block centred on the point, so a stroke one or two pixels off
    // still counts.
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        if (frame.pixel(at + QPoint(dx, dy)) != qRgb(255, 255, 255)) return true;
      }
    }
    return false;
  }

  fixtures::Installation install_;
  fs::path drawing_;
  nlohmann::json made_;
  doubles::MemorySettings settings_;
  doubles::FixedProcess process_;
  const base::Locale& locale_ = base::Locale::Dutch();
  sqlite::RecordSources records_{base::Locale::Dutch()};
  qt::QtWindowing windows_;
  DrawingHost host_{std::string("jan"), [] {}};
  std::unique_ptr<automation::Server> server_;
  std::unique_ptr<MapWindow> window_;
};

TEST_F(MapWindowTest, AClickPicksATreeAndControleOpensItInTheDialog) {
  MapView& view = window_->view();
  // (10.5, -3.25) is the centre of tree 1's circle; a plain click replaces the pick with that
  // tree.
  QTest::mouseClick(&view, Qt::LeftButton, {}, Screen(10.5, -3.25));
  EXPECT_EQ(view.Picked(), std::vector<std::string>{Tree(1)});
  // Shift adds; a click on nothing clears.
  QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, Screen(0.1, 0.2));
  EXPECT_EQ(view.Picked().size(), 2u);
  QTest::mouseClick(&view, Qt::LeftButton, {}, Screen(22, 10));
  EXPECT_TRUE(view.Picked().empty());

  QTest::mouseClick(&view, Qt::LeftButton, {}, Screen(10.5, -3.25));
  // The mode word works on what is picked, which after the repeated click is tree 1 alone.
  window_->Call("BoomControleBeheer");
  host::Form* form = server().Forms().Find("frmArvelon");
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(form->Caption(), "Boom Controle");
  EXPECT_EQ(server().frmArvelon().txtLocatie.Text(), "Boom 1");
}

TEST_F(MapWindowTest, AWindowDraggedPicksWhatLiesWhollyInsideIt) {
  MapView& view = window_->view();
  // Tree 1's circle (radius 3 around 10.5, -3.25) spans x 7.5 to 13.5 and y -6.25 to -0.25, wholly
  // inside the box from (5, -9) to (16, 2). The release point, not the move, sets the second
  // corner.
  QTest::mousePress(&view, Qt::LeftButton, {}, Screen(5, -9));
  QTest::mouseMove(&view, Screen(10, -4));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, Screen(16, 2));
  EXPECT_EQ(view.Picked(), std::vector<std::string>{Tree(1)});

  QTest::mousePress(&view, Qt::LeftButton, {}, Screen(-5, -10));
  QTest::mouseMove(&view, Screen(5, 5));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, Screen(20, 15));
  const std::vector<std::string>& picked = view.Picked();
  // The larger box takes trees 1 and 2 whole; tree 0 must be left out, since it does not lie
  // wholly inside.
  EXPECT_NE(std::find(picked.begin(), picked.end(), Tree(1)), picked.end());
  EXPECT_NE(std::find(picked.begin(), picked.end(), Tree(2)), picked.end());
  EXPECT_EQ(std::find(picked.begin(), picked.end(), Tree(0)), picked.end());
}

TEST_F(MapWindowTest, APresentationShowsItsCopiesAndCountsAtOnce) {
  // AlleBomen is no mode word, so it runs as a presentation and first shows the colours dialog.
  window_->Call("AlleBomen");
  ASSERT_TRUE(server().frmBoomColors().Visible());
  server().Events().Click(server().frmBoomColors().cmdOK);
  window_->Refresh();

  const picture::Scene& scene = window_->view().renderer()->scene();
  int copies = 0;
  // Copies are placements of block BOOM on layer PRES; the originals on other layers are not
  // counted.
  for (const picture::Placement& placement : scene.placements) {
    const auto& definition = scene.definitions[static_cast<std::size_t>(placement.definition)];
    if (definition.name == "BOOM" &&
        scene.layers[static_cast<std::size_t>(placement.layer)].name == "PRES") {
      ++copies;
    }
  }
  EXPECT_EQ(copies, 3);
  ASSERT_EQ(window_->legend().count(), 1);
  // The legend row shows the status name followed by its tree count.
  EXPECT_EQ(window_->legend().item(0)->text().toStdString(), "Accent kleur (3)");
  EXPECT_NE(window_->commandLine().toPlainText().toStdString().find("Klaar!"), std::string::npos);
  // To be looked at.
  ASSERT_TRUE(QDir().mkpath(ARV_GRAB_DIR));
  EXPECT_TRUE(window_->grab().save(ARV_GRAB_DIR "/map-presentation.png"));
}

TEST_F(MapWindowTest, ALayerSwitchedOffIsLeftOutOfTheNextFrame) {
  // A point on the circle of tree 1 (radius 3).
  const QPoint stroke = Screen(10.5 + 3, -3.25);
  // With the layer on, the ring of tree 1 shows ink at that point.
  EXPECT_TRUE(Inked(Frame(), stroke));
  QListWidget& layers = window_->layers();
  const auto items = layers.findItems("Bomen", Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1);
  items.front()->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(Inked(Frame(), stroke));
  const auto layer = host_.drawing()->FindLayer("Bomen");
  // Unchecking the list item switches the layer off in the drawing itself, not only in the view.
  EXPECT_FALSE(host_.drawing()->LayerOn(*layer));
}

TEST_F(MapWindowTest, ClosingWithChangesAsksAndSavesOnlyWhenTold) {
  const std::string before = dxf::testing::ReadBytes(drawing_);
  window_->layers().findItems("Bomen", Qt::MatchExactly).front()->setCheckState(Qt::Unchecked);
  std::vector<std::string> asked;
  int answer = -1;
  window_->ask_save = [&](const std::string& question) {
    asked.push_back(question);
    return answer;
  };
  // Answer -1 cancels, 0 closes without saving, and 1 saves; the question names the drawing file.
  window_->close();
  EXPECT_TRUE(window_->isVisible()) << "cancelled, the window stays";
  answer = 0;
  window_->close();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(asked, (std::vector<std::string>(
                       2, "De tekening Zuid.dxf is gewijzigd. Wijzigingen opslaan?")));
  // Closed without saving, the file's bytes are unchanged.
  EXPECT_EQ(dxf::testing::ReadBytes(drawing_), before);

  window_->show();
  answer = 1;
  window_->close();
  EXPECT_FALSE(window_->isVisible());
  // Once saved, the drawing on disk keeps the layer switched off.
  EXPECT_NE(dxf::testing::ReadBytes(drawing_), before);
  EXPECT_EQ(dxf::testing::Dump(drawing_)["layers"]["Bomen"]["on"], false);
}

// The demo installation in the window, as a person meets it; the grabs are
// the README's pictures.
TEST(MapWindowDemo, APresentationAndATreeWithItsDialog) {
  // The same wiring as the fixture, on a demo installation made with a fixed today.
  test_support::TempFolder folder;
  demo::Options options;
  options.root = folder.path() / "demo";
  options.today = base::DateTime::FromParts(2024, 3, 9);
  options.login = "demo";
  const demo::Result made = demo::Generate(options);
  doubles::MemorySettings settings;
  doubles::FixedProcess process;
  process.program_folder = made.program_folder.string();
  sqlite::RecordSources records(base::Locale::Dutch());
  qt::QtWindowing windows;
  DrawingHost host(std::string("demo"), [] {});
  host.Open(made.drawing);
  std::unique_ptr<automation::Server> server;
  MapWindow window(
      host, windows,
      [&]() -> automation::Server& {
        if (!server) {
          server = std::make_unique<automation::Server>(automation::ServerSeams{
              host, settings, windows, process, records, base::Locale::Dutch()});
          windows.Connect(server->Events());
        }
        return *server;
      },
      base::Locale::Dutch());
  window.resize(1280, 860);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.view().ZoomExtents();
  window.Call("DateProblemen");
  ASSERT_TRUE(server->frmBoomColors().Visible());
  server->Events().Click(server->frmBoomColors().cmdOK);
  window.Refresh();
  // DateProblemen spreads the demo trees over at least four statuses.
  EXPECT_GE(window.legend().count(), 4);
  ASSERT_TRUE(QDir().mkpath(ARV_GRAB_DIR));
  EXPECT_TRUE(window.grab().save(ARV_GRAB_DIR "/map-demo.png"));

  // A street, a tree picked on it, and its properties.
  const auto& tree = server->State().last_drawn->trees.front();
  const QRectF where = window.view().renderer()->BoundsOf(tree.handle);
  window.view().ZoomTo(where.adjusted(-60, -40, 60, 40));
  QTest::mouseClick(&window.view(), Qt::LeftButton, {},
                    window.view().WorldToScreen().map(where.center()).toPoint());
  EXPECT_EQ(window.view().Picked(), std::vector<std::string>{tree.handle});
  window.Call("BoomEigenschappen");
  ASSERT_TRUE(server->frmArvelon().Visible());
  QImage shot = window.grab().toImage();
  {
    QPainter painter(&shot);
    const QPixmap dialog = windows.ViewOf(server->frmArvelon())->grab();
    // The dialog's own view is grabbed and painted over the window's picture at (560, 60), giving
    // one picture of both.
    painter.drawPixmap(560, 60, dialog);
  }
  EXPECT_TRUE(shot.save(ARV_GRAB_DIR "/map-dialog.png"));
  server->Events().Click(server->frmArvelon().cmdCancel);
  // The dialog is cancelled and ask_save answers 0, so destroying the window at the end of the
  // test leaves the demo drawing unsaved.
  window.ask_save = [](const std::string&) { return 0; };
}

}  // namespace
}  // namespace arv::app
