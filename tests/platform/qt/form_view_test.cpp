// The views on a small form made by hand, with a control of every kind the
// dialogs of the system do not all show: the colour control and its palette,
// access keys, item data, a form without close handling, unloading.
#include <QDir>
#include <QTest>

#include "platform/aci/aci.h"
#include "tests/platform/qt/view_support.h"

namespace arv::qt::testing {
namespace {

using K = host::ControlKind;

// Each control's caption marks its access key with '&': "&Akkoord" is Alt+A on the button and
// "&Naam" is Alt+N on the label. colKleur's fourth field names fraKleur, the frame's own name.
constexpr host::ControlSpec kDesign[] = {
    {"fraKleur", K::kFrame, "&Kleur", "", 120, 120, 3000, 1500},
    {"colKleur", K::kColorControl, "", "fraKleur", 240, 360, 1815, 495},
    {"lblNaam", K::kLabel, "&Naam", "", 120, 1800, 900, 255},
    {"txtNaam", K::kTextBox, "", "", 1080, 1800, 2040, 285},
    {"lstSoort", K::kListBox, "", "", 120, 2220, 3000, 900},
    {"cmdAkkoord", K::kButton, "&Akkoord", "", 120, 3300, 1215, 375},
};

class FormViewTest : public ::testing::Test {
 protected:
  // events_ is built from windows_, and members are built in declaration order, so windows_ must
  // stay declared first. The colour is set to 3 before on_change is hooked, so that first set is
  // not counted and changes_ starts at 0.
  FormViewTest() : events_(windows_), form_("frmProef") {
    windows_.Connect(events_);
    form_.Declare(kDesign);
    form_.SetCaption("Proef");
    form_.SetSize(3360, 3900);
    colour().SetColor(3);
    colour().on_change = [this] { ++changes_; };
    accept().on_click = [this] { ++clicks_; };
  }
  // Unloading here lets each test end with no view left behind, even after a failed assertion.
  ~FormViewTest() override { windows_.Unload(form_); }

  // ViewOf gives nullptr for a form with no view, as the unloading test shows, so it is
  // dereferenced only after Show.
  FormView& Shown() {
    windows_.Show(form_);
    return *windows_.ViewOf(form_);
  }
  host::ColorControl& colour() { return form_.Get<host::ColorControl>("colKleur"); }
  host::Button& accept() { return form_.Get<host::Button>("cmdAkkoord"); }

  QtWindowing windows_;
  host::EventRunner events_;
  host::Form form_;
  // Counts on_change calls: picks made in the palette and SetColor calls made in code.
  int changes_ = 0;
  int clicks_ = 0;
};

TEST_F(FormViewTest, TheColourControlShowsAnIndexAndReportsThePick) {
  FormView& view = Shown();
  MirrorCheck::Expect(view);
  auto& box = *WidgetIn<ColorIndexBox>(view, "colKleur");
  EXPECT_EQ(box.Index(), 3);

  // A click near the top of the box, y = 4, opens the palette.
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() / 2, 4));
  ColorIndexPalette* palette = box.Palette();
  ASSERT_NE(palette, nullptr);
  ASSERT_TRUE(palette->isVisible());
  QTest::mouseClick(palette, Qt::LeftButton, {}, palette->CellOf(6).center());
  EXPECT_EQ(colour().Color(), 6);
  EXPECT_EQ(changes_, 1);
  EXPECT_FALSE(palette->isVisible());

  // What code sets shows, and raises nothing through the view.
  colour().SetColor(200);
  EXPECT_EQ(box.Index(), 200);
  EXPECT_EQ(changes_, 2);  // the model's own change event, once

  // The keyboard opens the palette too; Escape closes it unpicked.
  box.setFocus();
  // F4 opens the palette from the keyboard, as the click did above.
  QTest::keyClick(&box, Qt::Key_F4);
  ASSERT_NE(box.Palette(), nullptr);
  QTest::keyClick(box.Palette(), Qt::Key_Escape);
  EXPECT_EQ(colour().Color(), 200);
}

// The palette must have 255 cells, for indices 1 to 255. They must not overlap, must lie inside
// the palette, must map back to their index, and must be painted in the index's colour.
TEST_F(FormViewTest, ThePaletteHoldsEveryIndexInItsStandardColour) {
  FormView& view = Shown();
  auto& box = *WidgetIn<ColorIndexBox>(view, "colKleur");
  box.OpenPalette();
  ColorIndexPalette& palette = *box.Palette();
  const QImage image = palette.grab().toImage();
  std::vector<QRect> cells;
  for (int index = 1; index <= 255; ++index) {
    SCOPED_TRACE(index);
    const QRect cell = palette.CellOf(index);
    ASSERT_FALSE(cell.isEmpty());
    for (const QRect& other : cells) ASSERT_FALSE(cell.intersects(other));
    EXPECT_TRUE(palette.rect().contains(cell));
    EXPECT_EQ(palette.IndexAt(cell.center()), index);
    // The mask drops the alpha byte of QRgb so that only the red, green and blue bytes are
    // compared with AciRgb.
    EXPECT_EQ(image.pixel(cell.center()) & 0xFFFFFF, aci::AciRgb(index));
    cells.push_back(cell);
  }
  EXPECT_TRUE(palette.CellOf(0).isEmpty());
  EXPECT_TRUE(palette.CellOf(256).isEmpty());
  ASSERT_TRUE(QDir().mkpath(ARV_GRAB_DIR));
  EXPECT_TRUE(view.grab().save(ARV_GRAB_DIR "/colour-control.png"));
  EXPECT_TRUE(image.save(ARV_GRAB_DIR "/colour-palette.png"));
  palette.close();
}

TEST_F(FormViewTest, AccessKeysClickButtonsAndFocusTheControlAfterALabel) {
  FormView& view = Shown();
  // The view must be the active window, or the Alt key clicks never reach it.
  QApplication::setActiveWindow(&view);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  // The access key pushes the button down and clicks it a moment later.
  auto& button = *WidgetIn<QPushButton>(view, "cmdAkkoord");
  QTest::keyClick(&view, Qt::Key_A, Qt::AltModifier);
  EXPECT_TRUE(button.isDown());
  // The click follows the press only a moment later, so the test waits for it and does not check
  // it at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicks_ == 1; }));
  QTest::keyClick(&view, Qt::Key_N, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), view.WidgetOf("txtNaam"));

  // A disabled button takes no access key.
  accept().SetEnabled(false);
  QTest::keyClick(&view, Qt::Key_A, Qt::AltModifier);
  EXPECT_FALSE(button.isDown());
}

TEST_F(FormViewTest, ListsShowTheirEntriesWithItemDataAndPickingRunsTheClick) {
  auto& list = form_.Get<host::ListBox>("lstSoort");
  int picked = 0;
  list.on_click = [&] { ++picked; };
  FormView& view = Shown();
  list.AddItem("Tilia");
  list.AddItem("Quercus");
  list.SetItemData(1, 70000);
  // Reset after the list is filled, so only the mouse pick below counts.
  picked = 0;
  auto& widget = *WidgetIn<QListWidget>(view, "lstSoort");
  MirrorCheck::Expect(view);
  EXPECT_EQ(widget.item(1)->data(Qt::UserRole).toInt(), 70000);

  QTest::mouseClick(widget.viewport(), Qt::LeftButton, {},
                    widget.visualItemRect(widget.item(1)).center());
  EXPECT_EQ(list.ListIndex(), 1);
  EXPECT_EQ(picked, 1);
  list.Clear();
  EXPECT_EQ(widget.count(), 0);
  EXPECT_EQ(picked, 1) << "clearing in code is no pick of the user";
}

TEST_F(FormViewTest, WithoutCloseHandlingTheFrameCannotCloseTheWindow) {
  FormView& view = Shown();
  // close() returns false: the form handles no close, so the window and the model both stay shown.
  EXPECT_FALSE(view.close());
  EXPECT_TRUE(form_.Visible());
  EXPECT_TRUE(view.isVisible());
}

TEST_F(FormViewTest, UnloadingLetsTheViewGoAndShowingAgainMakesANewOne) {
  FormView& first = Shown();
  // 3360 by 3900 units give 224 by 260 pixels, which is 15 units per pixel.
  EXPECT_EQ(first.size(), QSize(224, 260));
  windows_.Unload(form_);
  EXPECT_EQ(windows_.ViewOf(form_), nullptr);
  EXPECT_FALSE(form_.Visible());
  // The colour changes while no view exists, so the new view must take it from the model when it
  // is built.
  colour().SetColor(9);  // told to no view any more

  FormView& again = Shown();
  EXPECT_EQ(WidgetIn<ColorIndexBox>(again, "colKleur")->Index(), 9);
  MirrorCheck::Expect(again);
}

}  // namespace
}  // namespace arv::qt::testing
