// Every dialog in every mode, on every tab, painted to a PNG under the build
// folder (ARV_GRAB_DIR) to be looked at, and its window and controls
// compared with the form model.
#include <QDir>
#include <QTest>

#include "tests/platform/qt/view_support.h"

namespace arv::qt::testing {
namespace {

struct Grab {
  const char* file;
  const char* mode;
  const char* tree;
  const char* form;
  const char* tab;      // of the tree dialog; nullptr: as it opens
  bool search = false;  // the species button pressed first
};

void PrintTo(const Grab& grab, std::ostream* out) {
  *out << grab.file;
}

class GrabTest : public ViewSession, public ::testing::WithParamInterface<Grab> {};

TEST_P(GrabTest, MatchesTheModelAndIsPainted) {
  const Grab& g = GetParam();
  BoxAnswers boxes;
  boxes.Queue(QMessageBox::Yes);  // tree 30 was inspected within its period
  Open(g.mode, g.tree);
  if (g.tab != nullptr) session().Events().SelectTab(session().frmArvelon().TabStrip, g.tab);
  if (g.search) session().Events().Click(session().frmArvelon().cmdSoort);
  host::Form& form = session().Forms().Get(g.form);
  ASSERT_TRUE(form.Visible());
  FormView& view = View(g.form);
  MirrorCheck::Expect(view);

  const QImage image = view.grab().toImage();
  EXPECT_EQ(image.size(), view.size() * image.devicePixelRatio());
  // Something is painted besides the window's background.
  const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
  int other = 0;
  for (int y = 0; y < image.height(); y += 3) {
    for (int x = 0; x < image.width(); x += 3) other += image.pixel(x, y) != background;
  }
  EXPECT_GT(other, 100);
  ASSERT_TRUE(QDir().mkpath(ARV_GRAB_DIR));
  EXPECT_TRUE(image.save(QStringLiteral(ARV_GRAB_DIR "/") + g.file + ".png"));
}

std::string GrabName(const ::testing::TestParamInfo<Grab>& info) {
  std::string name;
  for (const char* c = info.param.file; *c != '\0'; ++c) name += std::isalnum(*c) ? *c : '_';
  return name;
}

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
