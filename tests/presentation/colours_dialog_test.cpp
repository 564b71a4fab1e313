// The colours dialog on a real installation: which rows a word shows, the
// colours it shows and keeps, what "Akkoord" and "Annuleer" store, and the
// two layer options that live as long as the server.
#include <gtest/gtest.h>

#include "tests/presentation/presentation_fixture.h"

namespace arv::presentation {
namespace {

using fixtures::Copies;

// The seven colour controls in row order. Index i here, in kLabels and in kKeys is the same row,
// and the last row is the accent colour.
constexpr const char* kColourControls[] = {
    "colNietGecontroleerd",    "colGezond",         "colZoSpoedigMogelijk", "colKorteTermijn",
    "colKomendeBeheerPeriode", "colNaderOnderzoek", "colAccentueer"};
constexpr const char* kLabels[] = {
    "lblNietGecontroleerd",    "lblGezond",         "lblZoSpoedigMogelijk", "lblKorteTermijn",
    "lblKomendeBeheerPeriode", "lblNaderOnderzoek", "lblAccentueer"};

class ColoursDialogTest : public fixtures::PresentationFixture {
 protected:
  // The colours the seven controls show, in the order of the rows.
  std::vector<int> Shown() {
    std::vector<int> shown;
    for (const char* name : kColourControls) shown.push_back(Colour(name).Color());
    return shown;
  }
};

// Returns the stored text of one key under the section the dialog writes to.
std::string StoredColour(doubles::MemorySettings& settings, const char* key) {
  return settings.GetSetting("AcadArvelon", "Settings", key);
}

// Registry key names, paired by index with kColourControls, so the stored text can be compared row
// by row.
constexpr const char* kKeys[] = {"ColorNietGecontroleerd",
                                 "ColorGezond",
                                 "ColorZoSpoedigMogelijk",
                                 "ColorKorteTermijn",
                                 "ColorKomendebeheerPeriode",
                                 "ColorNaderOnderzoek",
                                 "ColorAccentueer"};

TEST_F(ColoursDialogTest, ARowPerStatusTheLayerOptionsAndTheButtonsInsideTheWindow) {
  FrmBoomColors& form = Open("AlleBomen");
  EXPECT_EQ(form.Caption(), "Bomen");
  EXPECT_EQ(form.Width(), 4200);
  EXPECT_EQ(form.Height(), 4065);
  const std::pair<const char*, const char*> captions[] = {
      {"lblNietGecontroleerd", "Niet gecontroleerde bomen"},
      {"lblKomendeBeheerPeriode", "Komende beheer periode"},
      {"lblAccentueer", "Accent kleur"},
      {"chkPresentatie", "Voor het tekenen presentatie layer leegmaken"},
      {"chkBoomLayer", "Na het tekenen bomen layer uitzetten"},
      {"cmdOK", "Akkoord"},
      {"cmdCancel", "Annuleer"},
  };
  for (const auto& [name, caption] : captions) {
    ASSERT_NE(form.Find(name), nullptr) << name;
    EXPECT_EQ(form.Find(name)->Caption(), caption) << name;
  }
  for (const auto& control : form.Controls()) {
    EXPECT_GE(control->Left(), 0) << control->Name();
    // Sizes are in twips. Each control's right and bottom edge must stay within the form's width
    // and height.
    EXPECT_LE(control->Left() + control->Width(), form.Width()) << control->Name();
    EXPECT_LE(control->Top() + control->Height(), form.Height()) << control->Name();
  }
  // Each label sits beside its colour control.
  for (std::size_t row = 0; row < std::size(kLabels); ++row) {
    const host::Control& label = *form.Find(kLabels[row]);
    const host::Control& colour = *form.Find(kColourControls[row]);
    EXPECT_EQ(colour.Kind(), host::ControlKind::kColorControl);
    // The label's top and bottom both lie strictly inside its colour control's vertical span.
    EXPECT_GT(label.Top(), colour.Top()) << kLabels[row];
    EXPECT_LT(label.Top() + label.Height(), colour.Top() + colour.Height()) << kLabels[row];
  }
}

TEST_F(ColoursDialogTest, DateProblemenShowsTheSixStatusRowsEveryOtherWordOnlyTheAccent) {
  // One dialog object: every call decides the rows again.
  for (const char* word : {"DateProblemen", "AlleBomen", "dateproblemen", "", "DateProblemen"}) {
    FrmBoomColors& form = Open(word);
    const bool problems = std::string(word) == "DateProblemen";
    for (std::size_t row = 0; row < std::size(kLabels); ++row) {
      // The last row (accent) is visible only when the word is not "DateProblemen", and the other
      // six rows only when it is.
      const bool expected = row + 1 == std::size(kLabels) ? !problems : problems;
      EXPECT_EQ(form.Find(kLabels[row])->Visible(), expected) << word << " " << kLabels[row];
      EXPECT_EQ(form.Find(kColourControls[row])->Visible(), expected)
          << word << " " << kColourControls[row];
    }
    EXPECT_TRUE(form.Visible()) << word;
    EXPECT_TRUE(form.Topmost()) << word;
  }
}

TEST_F(ColoursDialogTest, FirstUseShowsTheDefaultsAndAkkoordStoresAllSevenAsText) {
  Open("DateProblemen");
  // With empty settings, each row shows its default: 3, 5, 1, 1, 1, 1, 4 in row order.
  EXPECT_EQ(Shown(), (std::vector<int>{3, 5, 1, 1, 1, 1, 4}));
  Akkoord();
  EXPECT_FALSE(colours().Visible());
  // One stored value per key, each written as decimal text.
  ASSERT_EQ(settings_.values.size(), 7u);
  std::vector<std::string> stored;
  for (const char* key : kKeys) stored.push_back(StoredColour(settings_, key));
  EXPECT_EQ(stored, (fixtures::Strings{"3", "5", "1", "1", "1", "1", "4"}));

  // Every "Akkoord" writes all seven, the hidden rows too.
  settings_.values.clear();
  // The pre-stored 256 is loaded, shown and written back unchanged by Akkoord, which still writes
  // seven values even though six rows are hidden.
  settings_.SaveSetting("AcadArvelon", "Settings", "ColorGezond", "256");
  Open("AlleBomen");
  Akkoord();
  ASSERT_EQ(settings_.values.size(), 7u);
  EXPECT_EQ(StoredColour(settings_, "ColorGezond"), "256");
}

TEST_F(ColoursDialogTest, APickedColourIsKeptUntilAnnuleerAndNeverDrawnWith) {
  Open("AlleBomen");
  // A pick updates the server's colour state at once, but Annuleer stores nothing and draws
  // nothing.
  server().Events().PickColor(Colour("colAccentueer"), 6);
  EXPECT_EQ(state().colors.ColorAccentueer, 6);
  Annuleer();
  EXPECT_FALSE(colours().Visible());
  EXPECT_TRUE(settings_.values.empty());
  EXPECT_TRUE(doc().inserted.empty());
  EXPECT_TRUE(doc().prompts.empty());

  // The next call reads the stored colours again.
  Open("AlleBomen");
  // Nothing was stored, so reopening shows the accent default of 4 again.
  EXPECT_EQ(Colour("colAccentueer").Color(), 4);
  EXPECT_EQ(state().colors.ColorAccentueer, 4);
}

TEST_F(ColoursDialogTest, APickedColourIsStoredByAkkoordAndDrawnWithAtOnce) {
  Open("AlleBomen");
  server().Events().PickColor(Colour("colAccentueer"), 6);
  Akkoord();
  EXPECT_EQ(StoredColour(settings_, "ColorAccentueer"), "6");
  // Akkoord redraws the presentation copies at once, and each of the four takes the new accent
  // colour 6.
  EXPECT_EQ(PresentationCopies(), (Copies{{"2F", 6}, {"30", 6}, {"31", 6}, {"32", 6}}));

  Open("AlleBomen");
  EXPECT_EQ(Colour("colAccentueer").Color(), 6);
}

TEST_F(ColoursDialogTest, AStoredNumberNoColourControlCanShowStartsFromItsDefault) {
  settings_.SaveSetting("AcadArvelon", "Settings", "ColorGezond", "300");
  settings_.SaveSetting("AcadArvelon", "Settings", "ColorAccentueer", "-2");
  settings_.SaveSetting("AcadArvelon", "Settings", "ColorKorteTermijn", "0");
  Open("DateProblemen");
  EXPECT_TRUE(ui_.log.end() == std::find_if(ui_.log.begin(), ui_.log.end(), [](const auto& e) {
                return e.starts_with("error: ");
              }));
  // 300 and -2 fall back to their row defaults (5 for Gezond, 4 for the accent) without an error
  // in the log, while 0 is kept in row index 3.
  EXPECT_EQ(Shown(), (std::vector<int>{3, 5, 1, 0, 1, 1, 4}));
  EXPECT_EQ(state().colors.ColorGezond, 5);
  EXPECT_EQ(state().colors.ColorAccentueer, 4);
  Akkoord();
  // Akkoord stores the fallback values, not the numbers that were read.
  EXPECT_EQ(StoredColour(settings_, "ColorGezond"), "5");
  EXPECT_EQ(StoredColour(settings_, "ColorAccentueer"), "4");
  EXPECT_EQ(StoredColour(settings_, "ColorKorteTermijn"), "0");
}

TEST_F(ColoursDialogTest, TheLayerOptionsLiveAsLongAsTheServer) {
  FrmBoomColors& form = Open("AlleBomen");
  EXPECT_EQ(form.chkPresentatie.Value(), 0);
  EXPECT_EQ(form.chkBoomLayer.Value(), 0);
  // Ticking the box and then choosing Annuleer does not reset it. It is still ticked after a
  // different call and a reopen.
  Check(form.chkBoomLayer, 1);
  Annuleer();
  doc().previous_selection = {"2F"};
  server().StartArvelon("BoomEigenschappen");
  Open("DateProblemen");
  EXPECT_EQ(form.chkBoomLayer.Value(), 1);
  EXPECT_EQ(form.chkPresentatie.Value(), 0);

  // Closing the window by its frame is "Annuleer": nothing is stored.
  server().Events().Close(form);
  EXPECT_FALSE(form.Visible());
  EXPECT_TRUE(settings_.values.empty());

  // A new server process starts with both unticked.
  automation::Server next(
      automation::ServerSeams{cad_, settings_, ui_, process_, *records_, *locale_});
  next.StartArvelon("AlleBomen");
  EXPECT_EQ(next.frmBoomColors().chkBoomLayer.Value(), 0);
  EXPECT_EQ(next.frmBoomColors().chkPresentatie.Value(), 0);
}

}  // namespace
}  // namespace arv::presentation
