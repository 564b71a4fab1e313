// Every dialog in every mode, on every tab, painted to a PNG under the build
// folder (ARV_GRAB_DIR) to be looked at, its window and controls compared
// with the form model, and every caption found whole.
#include <QDir>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>

#include "tests/platform/qt/view_support.h"

namespace arv::qt::testing {
namespace {

// Checks that every caption shows whole in the view's font: on the lines a
// label has room for, beside a check box's box, inside a button, in a
// frame's title, on a tab. Hidden controls too: another mode shows them.
class CaptionCheck : public host::ControlVisitor {
 public:
  // Holds the view only by reference, so a check may not outlive its view. Expect keeps the check
  // inside its own call.
  explicit CaptionCheck(const FormView& view) : view_(view) {}

  // Controls with an empty caption are skipped. Tab strips are the exception, because their text
  // sits on the tabs.
  static void Expect(const FormView& view) {
    CaptionCheck check(view);
    for (const auto& control : view.Model().Controls()) {
      if (control->Caption().empty() && control->Kind() != host::ControlKind::kTabStrip) continue;
      SCOPED_TRACE(control->Name() + " \"" + control->Caption() + "\"");
      control->Accept(check);
    }
  }

  // The text is wrapped at the room's width inside a 10000-pixel-tall rectangle, so only wrapping
  // decides how many lines it needs. That height is then compared with the room.
  void Visit(host::Label& c) override {
    auto& w = Widget<QLabel>(c);
    const QRect room = w.contentsRect();
    const QRect text = w.fontMetrics().boundingRect(
        QRect(0, 0, room.width(), 10000), Qt::TextWordWrap | Qt::TextShowMnemonic, w.text());
    EXPECT_LE(text.width(), room.width());
    EXPECT_LE(text.height(), room.height()) << "a line of the caption is not shown";
  }
  void Visit(host::CheckBox& c) override {
    ExpectInside(Widget<QCheckBox>(c), QStyle::SE_CheckBoxContents);
  }
  void Visit(host::Button& c) override {
    ExpectInside(Widget<QPushButton>(c), QStyle::SE_PushButtonContents);
  }
  // The group box option is filled in by hand so the style can report where it places the title.
  // That rectangle must lie in the frame and be as wide as the title.
  void Visit(host::Frame& c) override {
    auto& w = Widget<QGroupBox>(c);
    QStyleOptionGroupBox option;
    option.initFrom(&w);
    option.text = w.title();
    option.lineWidth = 1;
    option.textAlignment = w.alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect label =
        w.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &w);
    EXPECT_TRUE(w.rect().contains(label));
    // TextShowMnemonic measures the title as shown, with its '&' hidden.
    EXPECT_GE(label.width(), w.fontMetrics().size(Qt::TextShowMnemonic, w.title()).width());
  }
  // Each tab must be at least as wide as its text. The bar itself must lie inside the widget that
  // holds it.
  void Visit(host::TabStrip& c) override {
    auto& bar = *Widget<QWidget>(c).findChild<QTabBar*>();
    for (int i = 0; i < bar.count(); ++i) {
      EXPECT_TRUE(bar.parentWidget()->rect().contains(bar.geometry()));
      EXPECT_GE(bar.tabRect(i).width(), bar.fontMetrics().horizontalAdvance(bar.tabText(i)));
    }
  }
  // These kinds have no caption to check.
  void Visit(host::TextBox&) override {}
  void Visit(host::ComboBox&) override {}
  void Visit(host::ListBox&) override {}
  void Visit(host::ColorControl&) override {}

 private:
  // Throws if the view has no widget of that name, or one of another type, so the test fails at
  // that control rather than going on with a null.
  template <typename W>
  W& Widget(host::Control& c) {
    auto* w = dynamic_cast<W*>(view_.WidgetOf(c.Name()));
    if (w == nullptr) throw std::runtime_error("no widget of " + c.Name());
    return *w;
  }
  // Compares the caption's shown size, without its '&', with the area the style gives the button's
  // contents.
  static void ExpectInside(QAbstractButton& w, QStyle::SubElement contents) {
    QStyleOptionButton option;
    option.initFrom(&w);
    option.text = w.text();
    const QRect room = w.style()->subElementRect(contents, &option, &w);
    const QSize text = w.fontMetrics().size(Qt::TextShowMnemonic, w.text());
    EXPECT_LE(text.width(), room.width());
    EXPECT_LE(text.height(), room.height());
  }

  const FormView& view_;
};

// file names both the PNG and the test; mode and tree are handed to Open; form names the dialog
// that is checked and grabbed.
struct Grab {
  const char* file;
  const char* mode;
  const char* tree;
  const char* form;
  const char* tab;      // of the tree dialog; nullptr: as it opens
  bool search = false;  // the species button pressed first
};

// Google Test prints a parameter with this in its messages, so a failure shows only the file name.
void PrintTo(const Grab& grab, std::ostream* out) {
  *out << grab.file;
}

class GrabTest : public ViewSession, public ::testing::WithParamInterface<Grab> {};

TEST_P(GrabTest, MatchesTheModelAndIsPainted) {
  const Grab& g = GetParam();
  BoxAnswers boxes;
  boxes.Queue(QMessageBox::Yes);  // tree 30 was inspected within its period
  Open(g.mode, g.tree);
  // The tab is chosen first, then the species button is pressed on that tab.
  if (g.tab != nullptr) session().Events().SelectTab(session().frmArvelon().TabStrip, g.tab);
  if (g.search) session().Events().Click(session().frmArvelon().cmdSoort);
  host::Form& form = session().Forms().Get(g.form);
  ASSERT_TRUE(form.Visible());
  FormView& view = View(g.form);
  MirrorCheck::Expect(view);
  CaptionCheck::Expect(view);

  const QImage image = view.grab().toImage();
  // On a high-density screen the grab holds devicePixelRatio pixels per view pixel in each
  // direction.
  EXPECT_EQ(image.size(), view.size() * image.devicePixelRatio());
  // Something is painted besides the window's background.
  const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
  int other = 0;
  // Only every third pixel in each direction is sampled. A 300 by 300 image gives 100 by 100 =
  // 10000 samples, of which more than 100 must differ from the background.
  for (int y = 0; y < image.height(); y += 3) {
    for (int x = 0; x < image.width(); x += 3) other += image.pixel(x, y) != background;
  }
  EXPECT_GT(other, 100);
  ASSERT_TRUE(QDir().mkpath(ARV_GRAB_DIR));
  EXPECT_TRUE(image.save(QStringLiteral(ARV_GRAB_DIR "/") + g.file + ".png"));
}

// Each character that is not a letter or digit becomes '_', so "frmArvelon-controle-details"
// becomes "frmArvelon_controle_details", a name Google Test accepts.
std::string GrabName(const ::testing::TestParamInfo<Grab>& info) {
  std::string name;
  for (const char* c = info.param.file; *c != '\0'; ++c) name += std::isalnum(*c) ? *c : '_';
  return name;
}

// Every mode is grabbed on each of its tabs. Only the FrmSelect entry presses the species button,
// which is how that dialog is reached.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, GrabTest,
    ::testing::Values(
        Grab{"frmArvelon-eigenschappen-element", "BoomEigenschappen", "2F", "frmArvelon", nullptr},
        Grab{"frmArvelon-eigenschappen-inspectie", "BoomEigenschappen", "30", "frmArvelon",
             "Inspectie"},
        Grab{"frmArvelon-eigenschappen-details", "BoomEigenschappen", "30", "frmArvelon",
             "Details"},
        Grab{"frmArvelon-controle-element", "BoomControleBeheer", "2F", "frmArvelon", "Element"},
        Grab{"frmArvelon-controle-inspectie", "BoomControleBeheer", "30", "frmArvelon",
             "Inspectie"},
        Grab{"frmArvelon-controle-details", "BoomControleBeheer", "30", "frmArvelon", "Details"},
        Grab{"frmArvelon-maatregel-element", "MaatregelenToevoegen", "31", "frmArvelon", "Element"},
        Grab{"frmArvelon-maatregel-inspectie", "MaatregelenToevoegen", "31", "frmArvelon",
             "Inspectie"},
        Grab{"frmArvelon-maatregel-details", "MaatregelenToevoegen", "31", "frmArvelon", "Details"},
        Grab{"FrmSelect", "BoomEigenschappen", "2F", "FrmSelect", nullptr, true},
        Grab{"frmBoomColors-dateproblemen", "DateProblemen", "2F", "frmBoomColors", nullptr},
        Grab{"frmBoomColors-allebomen", "AlleBomen", "2F", "frmBoomColors", nullptr}),
    GrabName);

}  // namespace
}  // namespace arv::qt::testing
