// The real windows of the tree dialog and the search dialog on a server with
// a real installation: what the user does in the widgets reaches the models
// and runs the handlers through the event runner, and what the handlers
// change shows at once, also in the other dialog.
#include <QAbstractItemView>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>

#include "tests/platform/qt/view_support.h"

namespace arv::qt::testing {
namespace {

class SessionViewTest : public ViewSession {
 protected:
  dialog::FrmArvelon& tree() { return session().frmArvelon(); }
  dialog::FrmSelect& search() { return session().FrmSelect(); }

  // The user picks an entry from the drop-down list of a combo box.
  void PickFromList(QComboBox& combo, int index) {
    combo.showPopup();
    QAbstractItemView& list = *combo.view();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualRect(list.model()->index(index, 0)).center());
  }
  void ClickTab(QWidget& strip, int index) {
    auto& bar = *strip.findChild<QTabBar*>();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(index).center());
  }
  QPoint RowCentre(QListWidget& list, int row) {
    return list.visualItemRect(list.item(row)).center();
  }
};

TEST_F(SessionViewTest, AShownDialogIsAFixedTopmostWindowCentredOnTheScreen) {
  Open("BoomEigenschappen", "2F");
  FormView& view = View("frmArvelon");
  ASSERT_TRUE(view.isVisible());
  MirrorCheck::Expect(view);
  const Qt::WindowFlags flags = view.windowFlags();
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool) << "no task-bar button";
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(view.minimumSize(), view.maximumSize()) << "fixed size";
  const QRect screen = view.screen()->availableGeometry();
  EXPECT_LE((view.geometry().center() - screen.center()).manhattanLength(), 1);

  // Moved by the user, it comes back where it was, not centred again.
  view.move(10, 20);
  QTest::mouseClick(&Widget<QPushButton>("frmArvelon", "cmdCancel"), Qt::LeftButton);
  EXPECT_FALSE(view.isVisible());
  Open("BoomEigenschappen", "2F");
  EXPECT_TRUE(view.isVisible());
  EXPECT_EQ(view.pos(), QPoint(10, 20));
}

// How well the darkest pixel of `area` (the text) stands out from the
// area's most common colour (its background), as a contrast ratio.
double TextContrast(QWidget& widget, QRect area) {
  const QImage image = widget.grab().toImage().copy(area);
  std::map<QRgb, int> counts;
  double darkest = 1;
  const auto luminance = [](QRgb rgb) {
    const auto linear = [](int channel) {
      const double c = channel / 255.0;
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
  };
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      ++counts[image.pixel(x, y)];
      darkest = std::min(darkest, luminance(image.pixel(x, y)));
    }
  }
  const auto background =
      std::max_element(counts.begin(), counts.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  return (luminance(background->first) + 0.05) / (darkest + 0.05);
}

TEST_F(SessionViewTest, DisabledFieldsStayReadable) {
  // The properties mode shows the latest inspection and its defects
  // disabled; the species box is disabled in every mode.
  Open("BoomEigenschappen", "30");
  for (const char* name : {"txtSoort", "txtInspectieDatum", "txtOorzaak", "txtCktxt1"}) {
    SCOPED_TRACE(name);
    auto& box = Widget<QLineEdit>("frmArvelon", name);
    ASSERT_FALSE(box.isEnabled());
    ASSERT_FALSE(box.text().isEmpty());
    EXPECT_GE(TextContrast(box, box.rect().adjusted(3, 3, -3, -3)), 4.5);
  }
  auto& urgentie = Widget<QComboBox>("frmArvelon", "cboUrgentie");
  ASSERT_FALSE(urgentie.currentText().isEmpty());
  EXPECT_GE(TextContrast(*urgentie.lineEdit(), urgentie.lineEdit()->rect()), 4.5);
  auto& defect = Widget<QCheckBox>("frmArvelon", "chkCk1");
  QStyleOptionButton option;
  option.initFrom(&defect);
  option.text = defect.text();
  EXPECT_GE(TextContrast(defect, defect.style()->subElementRect(QStyle::SE_CheckBoxContents,
                                                                &option, &defect)),
            4.5);
}

TEST_F(SessionViewTest, TypingAndPickingInTheElementTabChangeTheModelAndRunTheHandlers) {
  Open("BoomEigenschappen", "2F");
  auto& locatie = Widget<QLineEdit>("frmArvelon", "txtLocatie");
  locatie.selectAll();
  QTest::keyClicks(&locatie, "Kerkplein 1");
  EXPECT_EQ(tree().txtLocatie.Text(), "Kerkplein 1");

  // Picking a district runs its handler: the neighbourhoods of Noord show.
  auto& wijk = Widget<QComboBox>("frmArvelon", "cboWijk");
  auto& buurt = Widget<QComboBox>("frmArvelon", "cboBuurt");
  ASSERT_EQ(buurt.currentText(), "Kerkbuurt");
  PickFromList(wijk, 1);
  EXPECT_EQ(tree().cboWijk.ListIndex(), 1);
  EXPECT_EQ(tree().cboWijk.Text(), "Noord");
  ASSERT_EQ(buurt.count(), 1);
  EXPECT_EQ(buurt.itemText(0), "Park");
  EXPECT_EQ(buurt.itemData(0).toInt(), tree().cboBuurt.ItemData(0));
  EXPECT_EQ(buurt.currentIndex(), -1);
  EXPECT_EQ(buurt.currentText(), "");

  // Typing an entry's text selects it without a click: the neighbourhoods
  // stay those of Noord, also after Enter, which Qt takes for activating it.
  wijk.lineEdit()->selectAll();
  QTest::keyClicks(wijk.lineEdit(), "Centrum");
  QTest::keyClick(wijk.lineEdit(), Qt::Key_Return);
  EXPECT_EQ(tree().cboWijk.ListIndex(), 0);
  EXPECT_EQ(tree().cboWijk.Text(), "Centrum");
  EXPECT_EQ(tree().cboBuurt.ListCount(), 1);

  // Text that is no entry stays as typed, with no entry selected.
  auto& kroon = Widget<QComboBox>("frmArvelon", "cboKroondiameter");
  kroon.lineEdit()->selectAll();
  QTest::keyClicks(kroon.lineEdit(), "12 m");
  EXPECT_EQ(tree().cboKroondiameter.Text(), "12 m");
  EXPECT_EQ(tree().cboKroondiameter.ListIndex(), -1);
  EXPECT_EQ(kroon.count(), 3) << "typed text never becomes an entry";

  MirrorCheck::Expect(View("frmArvelon"));
}

TEST_F(SessionViewTest, TabsAndCheckBoxes) {
  Open("BoomControleBeheer", "2F");
  QWidget& strip = Widget<QWidget>("frmArvelon", "TabStrip");
  auto& kroon = Widget<QGroupBox>("frmArvelon", "frmKroon");
  EXPECT_TRUE(kroon.isHidden());

  ClickTab(strip, 2);
  EXPECT_EQ(tree().TabStrip.SelectedCaption(), "Details");
  EXPECT_TRUE(tree().frmKroon.Visible());
  EXPECT_FALSE(kroon.isHidden());
  EXPECT_TRUE(Widget<QGroupBox>("frmArvelon", "frmLocatie").isHidden());

  auto& box = Widget<QCheckBox>("frmArvelon", "chkCk3");
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, box.height() / 2));
  EXPECT_EQ(tree().DefectBox("ck", 3).Value(), 1);
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, box.height() / 2));
  EXPECT_EQ(tree().DefectBox("ck", 3).Value(), 0);

  // A greyed box (the tree's verplant is 2) shows greyed; a click ticks it.
  ClickTab(strip, 0);
  auto& verplant = Widget<QCheckBox>("frmArvelon", "chkVerplantbaar");
  ASSERT_EQ(tree().chkVerplantbaar.Value(), 2);
  EXPECT_EQ(verplant.checkState(), Qt::PartiallyChecked);
  QTest::mouseClick(&verplant, Qt::LeftButton, {}, QPoint(6, verplant.height() / 2));
  EXPECT_EQ(tree().chkVerplantbaar.Value(), 1);
  EXPECT_EQ(verplant.checkState(), Qt::Checked);

  // The tab the user left is the one the next call shows.
  ClickTab(strip, 1);
  QTest::mouseClick(&Widget<QPushButton>("frmArvelon", "cmdCancel"), Qt::LeftButton);
  Open("BoomEigenschappen", "30");
  EXPECT_EQ(strip.findChild<QTabBar*>()->currentIndex(), 1);
  // The properties mode disables what the user could still reach before.
  EXPECT_FALSE(Widget<QComboBox>("frmArvelon", "cboUrgentie").isEnabled());
  MirrorCheck::Expect(View("frmArvelon"));
}

TEST_F(SessionViewTest, TheSearchDialogHandsItsChoiceToTheTreeDialog) {
  Open("BoomEigenschappen", "2F");
  FormView& tree_view = View("frmArvelon");
  auto& soort = Widget<QLineEdit>("frmArvelon", "txtSoort");
  EXPECT_FALSE(soort.isEnabled());
  QTest::mouseClick(&Widget<QPushButton>("frmArvelon", "cmdSoort"), Qt::LeftButton);

  FormView& view = View("FrmSelect");
  EXPECT_TRUE(view.isVisible());
  EXPECT_FALSE(tree_view.isVisible());
  EXPECT_EQ(view.windowFlags() & Qt::WindowType_Mask, Qt::Dialog) << "a task-bar button";
  EXPECT_NE(view.minimumSize(), view.maximumSize()) << "sizable";
  MirrorCheck::Expect(view);
  auto& text = Widget<QLineEdit>("FrmSelect", "TxtSearch");
  auto& list = Widget<QListWidget>("FrmSelect", "LstResult");
  EXPECT_EQ(list.count(), 4);

  // Each key searches; Enter with one species listed takes it.
  QTest::keyClicks(&text, "Quercus");
  EXPECT_EQ(search().TxtSearch.Text(), "Quercus");
  ASSERT_EQ(list.count(), 1);
  QTest::keyClick(&text, Qt::Key_Return);
  EXPECT_FALSE(view.isVisible());
  EXPECT_TRUE(tree_view.isVisible());
  EXPECT_EQ(soort.text(), "Quercus robur");

  // Escape in the list does nothing; in the search box it closes unchanged.
  QTest::mouseClick(&Widget<QPushButton>("frmArvelon", "cmdSoort"), Qt::LeftButton);
  EXPECT_EQ(text.text(), "");
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowCentre(list, 3));
  EXPECT_EQ(search().LstResult.ListIndex(), 3);
  QTest::keyClick(&list, Qt::Key_Escape);
  EXPECT_TRUE(view.isVisible());
  QTest::keyClick(&text, Qt::Key_Escape);
  EXPECT_FALSE(view.isVisible());
  EXPECT_EQ(soort.text(), "Quercus robur");

  // A double click takes the entry.
  QTest::mouseClick(&Widget<QPushButton>("frmArvelon", "cmdSoort"), Qt::LeftButton);
  QTest::keyClicks(&text, "Prunus");
  ASSERT_EQ(list.count(), 2);
  // A real double click: a click, then the second press as a double click.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowCentre(list, 1));
  EXPECT_TRUE(view.isVisible()) << "the first click only picks";
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, RowCentre(list, 1));
  EXPECT_FALSE(view.isVisible());
  EXPECT_EQ(tree().txtSoort.Text(), "Prunus avium");
  EXPECT_EQ(soort.text(), "Prunus avium");
}

TEST_F(SessionViewTest, ALongTextShowsItsStart) {
  install_.Project(
      "update elem set bijzonderh = 'Staat naast de ingang van de kerk, wortels onder de "
      "stoep, kroon boven de weg' where handle = '2F'");
  Open("BoomEigenschappen", "2F");
  for (const char* name : {"txtBijzonderheden", "txtSoort"}) {
    auto& box = Widget<QLineEdit>("frmArvelon", name);
    EXPECT_EQ(box.cursorPosition(), 0) << name;
  }
  auto& remarks = Widget<QLineEdit>("frmArvelon", "txtBijzonderheden");
  ASSERT_GT(remarks.fontMetrics().horizontalAdvance(remarks.text()), remarks.width());
  // Also where a handler sets it and when the next call loads another tree.
  tree().txtBijzonderheden.SetText(tree().txtBijzonderheden.Text() + " en de fietsen");
  EXPECT_EQ(remarks.cursorPosition(), 0);
  QTest::mouseClick(&Widget<QPushButton>("frmArvelon", "cmdCancel"), Qt::LeftButton);
  install_.Project("update elem set bijzonderh = 'Scheef; ' || bijzonderh where handle = '2F'");
  Open("BoomEigenschappen", "2F");
  EXPECT_EQ(remarks.cursorPosition(), 0);
}

TEST_F(SessionViewTest, TheSearchListGrowsWithItsWindowAndScrollsToALongName) {
  install_.Project(
      "insert into soort values ('Acer platanoides ''Crimson King'' (Rode Noorse esdoorn)', "
      "'9')");
  Open("BoomEigenschappen", "2F");
  QTest::mouseClick(&Widget<QPushButton>("frmArvelon", "cmdSoort"), Qt::LeftButton);
  FormView& view = View("FrmSelect");
  auto& list = Widget<QListWidget>("FrmSelect", "LstResult");
  auto& text = Widget<QLineEdit>("FrmSelect", "TxtSearch");
  auto& ok = Widget<QPushButton>("FrmSelect", "cmdOK");
  const QString name = "Acer platanoides 'Crimson King' (Rode Noorse esdoorn)";
  const int wide = list.fontMetrics().horizontalAdvance(name);
  ASSERT_GT(wide, list.viewport()->width());
  // The name, not the blanks of its column, decides how far the list
  // scrolls.
  const int overflow = wide - list.viewport()->width();
  EXPECT_GT(list.horizontalScrollBar()->maximum(), 0);
  EXPECT_LT(list.horizontalScrollBar()->maximum(), overflow + 20);

  const QRect list_before = list.geometry(), text_before = text.geometry();
  const QRect ok_before = ok.geometry();
  view.resize(view.size() + QSize(overflow + 20, 60));
  EXPECT_EQ(list.geometry(), list_before.adjusted(0, 0, overflow + 20, 60));
  EXPECT_EQ(text.geometry(), text_before.adjusted(0, 0, overflow + 20, 0));
  EXPECT_EQ(ok.geometry(), ok_before.translated(0, 60));
  EXPECT_GE(list.viewport()->width(), wide) << "the name shows whole";
  EXPECT_EQ(search().LstResult.Width(), 2535) << "the design stays as it is";
}

TEST_F(SessionViewTest, ClosingByTheFrameIsTheDialogsOwnCancel) {
  Open("BoomEigenschappen", "2F");
  QTest::mouseClick(&Widget<QPushButton>("frmArvelon", "cmdSoort"), Qt::LeftButton);
  EXPECT_TRUE(View("FrmSelect").close() == false) << "the model hides the window, Qt does not";
  EXPECT_FALSE(search().Visible());
  EXPECT_FALSE(View("FrmSelect").isVisible());
  EXPECT_TRUE(View("frmArvelon").isVisible());

  View("frmArvelon").close();
  EXPECT_FALSE(tree().Visible());
  EXPECT_FALSE(View("frmArvelon").isVisible());
}

TEST_F(SessionViewTest, QuestionsErrorsAndTheEndOfTheSession) {
  BoxAnswers boxes;
  // Its line break shows as one; No (its key N) opens no dialog.
  boxes.QueueKey(Qt::Key_N, QMessageBox::No);
  Open("BoomControleBeheer", "30");
  EXPECT_EQ(boxes.Texts(),
            std::vector<std::string>{"De volgende controle voor deze boom is gepland op 8-3-2025 "
                                     "14:00:00.\nWilt u toch een controle aanmaken?"});
  EXPECT_FALSE(session().Forms().Get("frmArvelon").Visible());

  boxes.QueueKey(Qt::Key_J, QMessageBox::Yes);
  Open("BoomControleBeheer", "31");
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  const BoxAnswers::Seen question = boxes.Boxes()[1];
  EXPECT_EQ(question.text, "Er is vandaag al een controle ingevoerd, wilt u deze wijzigen?");
  EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
  // Dutch buttons, with J and N as their keys.
  EXPECT_EQ(question.labels, (std::map<QMessageBox::StandardButton, QString>{
                                 {QMessageBox::Yes, "&Ja"}, {QMessageBox::No, "&Nee"}}));
  EXPECT_EQ(question.icon, QMessageBox::NoIcon);
  EXPECT_EQ(question.title, "Arvelon");
  EXPECT_TRUE(question.on_top);
  EXPECT_TRUE(View("frmArvelon").isVisible());

  int done = 0;
  windows_.WhenDone([&] { ++done; });

  // An error that ends an event is a box with OK; the dialog stays usable.
  install_.Project("drop table objec");
  boxes.Queue(QMessageBox::Ok);
  PickFromList(Widget<QComboBox>("frmArvelon", "cboWijk"), 1);
  ASSERT_EQ(boxes.Boxes().size(), 3u);
  const BoxAnswers::Seen error = boxes.Boxes()[2];
  EXPECT_EQ(error.buttons, QMessageBox::Ok);
  EXPECT_EQ(error.labels.at(QMessageBox::Ok), "OK");
  EXPECT_EQ(error.icon, QMessageBox::NoIcon);
  EXPECT_EQ(error.title, "Arvelon");
  EXPECT_NE(error.text.indexOf("objec"), -1) << error.text.toStdString();
  EXPECT_TRUE(View("frmArvelon").isVisible());

  // The session goes on while a dialog is shown, also when one dialog takes
  // the other's place, and is told when none is left.
  QTest::mouseClick(&Widget<QPushButton>("frmArvelon", "cmdSoort"), Qt::LeftButton);
  QTest::keyClick(&Widget<QLineEdit>("FrmSelect", "TxtSearch"), Qt::Key_Escape);
  EXPECT_EQ(done, 0);
  QTest::mouseClick(&Widget<QPushButton>("frmArvelon", "cmdCancel"), Qt::LeftButton);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(windows_.AnyShown());
}

}  // namespace
}  // namespace arv::qt::testing
