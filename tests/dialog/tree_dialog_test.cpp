// The tree record dialog through whole calls on a real installation: the
// dispatch, the layout, the mode preparations with their questions, the pick
// lists and what loading shows per mode.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "src/base/error.h"
#include "tests/automation/server_fixture.h"

namespace arv::dialog {
namespace {

using fixtures::Strings;

// Adds four BOOM block references, handles 30 to 33 on layer Bomen, for the preparation cases.
class TreeDialogTest : public fixtures::ServerFixture {
 protected:
  TreeDialogTest() {
    for (const char* handle : {"30", "31", "32", "33"}) {
      doc().AddInsert(handle, "BOOM", "Bomen", {1, 2, 0});
    }
  }
  FrmArvelon& dlg() { return server().frmArvelon(); }
  // False both when the form was never made and when it is hidden, so a test may ask before any
  // call.
  bool Shown() { return form("frmArvelon") != nullptr && form("frmArvelon")->Visible(); }
};

// A table of cases, each on a server and installation of its own.
template <typename Case>
class TreeDialogTable : public TreeDialogTest, public testing::WithParamInterface<Case> {};

// Each word reaches its branch; words are compared exactly.
struct WordCase {
  // caption is nullptr when the form's caption is not checked.
  const char* word;
  const char* tree;
  const char* dialog;
  const char* caption;
};

// Names each case after its word in test output; the quotes make the empty word and the trailing
// blank visible.
void PrintTo(const WordCase& c, std::ostream* out) {
  *out << '"' << c.word << '"';
}

using EachWordTest = TreeDialogTable<WordCase>;

// Every word, recognised or not, is kept in StartArg.
TEST_P(EachWordTest, OpensItsDialog) {
  const WordCase& c = GetParam();
  Call(c.word, c.tree);
  EXPECT_TRUE(ui_.Dialogue().empty());
  ASSERT_NE(form(c.dialog), nullptr);
  EXPECT_TRUE(form(c.dialog)->Visible());
  if (c.caption != nullptr) {
    EXPECT_EQ(form(c.dialog)->Caption(), c.caption);
  }
  EXPECT_EQ(state().StartArg, c.word);
}

// Only exact spellings open frmArvelon; AlleBomen, the empty word, lower case, an unknown word and
// a trailing blank all open frmBoomColors.
INSTANTIATE_TEST_SUITE_P(
    Words, EachWordTest,
    testing::Values(WordCase{"BoomEigenschappen", "2F", "frmArvelon", "Boom Eigenschappen"},
                    WordCase{"BoomControleBeheer", "2F", "frmArvelon", "Boom Controle"},
                    WordCase{"MaatregelenToevoegen", "31", "frmArvelon", "Maatregel Toevoegen"},
                    WordCase{"AlleBomen", "2F", "frmBoomColors", nullptr},
                    WordCase{"", "2F", "frmBoomColors", nullptr},
                    WordCase{"boomeigenschappen", "2F", "frmBoomColors", nullptr},
                    WordCase{"onacadload", "2F", "frmBoomColors", nullptr},
                    WordCase{"BoomEigenschappen ", "2F", "frmBoomColors", nullptr}));

TEST_F(TreeDialogTest, TheLoadWordIsKeptAsTheStartArgument) {
  Call("OnAcadLoad", "2F");
  EXPECT_EQ(state().StartArg, "OnAcadLoad");
}

// The layout numbers are fixed: the bottom of frmWortel meets the top of frmButtons at 8310, and
// frmConditie sits at 4155.
TEST_F(TreeDialogTest, FirstOpeningIsArrangedOnTheElementTabAndKeepsTheLastTab) {
  Call("BoomEigenschappen", "2F");
  FrmArvelon& f = dlg();
  EXPECT_EQ(f.Width(), 4175);
  EXPECT_EQ(f.Height(), 9515);
  EXPECT_EQ(f.TabStrip.Width(), 4195);
  EXPECT_EQ(f.TabStrip.Height(), 9345);
  EXPECT_EQ(f.frmButtons.Top(), 8310);
  EXPECT_EQ(f.frmWortel.Top() + f.frmWortel.Height(), 8310);
  EXPECT_EQ(f.frmConditie.Top(), 375 + 2085 + 1695);
  // Lists visible frames in the order of Controls(), so the expected lists depend on that order.
  const auto visible_frames = [&] {
    Strings names;
    for (const auto& c : f.Controls()) {
      if (c->Kind() == host::ControlKind::kFrame && c->Visible()) names.push_back(c->Name());
    }
    return names;
  };
  EXPECT_EQ(visible_frames(), (Strings{"frmLocatie", "frmElementGegevens", "frmButtons"}));
  EXPECT_TRUE(f.Topmost());

  server().Events().SelectTab(f.TabStrip, "Details");
  EXPECT_EQ(visible_frames(), (Strings{"frmKroon", "frmStam", "frmWortel", "frmButtons"}));
  server().Events().Click(f.cmdCancel);
  EXPECT_FALSE(Shown());
  EXPECT_TRUE(doc().entities[0]->highlighted);  // Annuleer keeps the highlight

  // The tab picked before Annuleer is still selected when the dialog is opened again, even in
  // another mode.
  Call("BoomControleBeheer", "2F");
  EXPECT_EQ(f.TabStrip.SelectedCaption(), "Details");
  EXPECT_EQ(visible_frames(), (Strings{"frmKroon", "frmStam", "frmWortel", "frmButtons"}));

  // Closing by the frame acts as Annuleer.
  server().Events().Close(f);
  EXPECT_FALSE(Shown());
  // After a close by the frame the dialog opens again as usual.
  Call("BoomControleBeheer", "2F");
  EXPECT_TRUE(Shown());
}

// What is enabled: inspection inputs, measure inputs, condition and defects.
struct EnablingCase {
  // insp covers the inspection inputs, meas the measure inputs, and cond the urgency and defect
  // boxes.
  const char* mode;
  const char* tree;
  bool insp, meas, cond;
};

void PrintTo(const EnablingCase& c, std::ostream* out) {
  *out << c.mode;
}

using InputsTest = TreeDialogTable<EnablingCase>;

TEST_P(InputsTest, AreEnabledByMode) {
  const EnablingCase& c = GetParam();
  Call(c.mode, c.tree);
  ASSERT_TRUE(Shown());
  FrmArvelon& f = dlg();
  EXPECT_EQ(f.txtInspectieDatum.Enabled(), c.insp);
  EXPECT_EQ(f.cboAanbeveling.Enabled(), c.insp);
  EXPECT_EQ(f.txtOorzaak.Enabled(), c.insp);
  EXPECT_EQ(f.cboMaatregelControleur.Enabled(), c.meas);
  EXPECT_EQ(f.txtMaatregel.Enabled(), c.meas);
  EXPECT_EQ(f.cboUrgentie.Enabled(), c.cond);
  EXPECT_EQ(f.DefectBox("cs", 7).Enabled(), c.cond);
  EXPECT_EQ(f.DefectTextBox("cw", 5).Enabled(), c.cond);
  EXPECT_TRUE(f.cboWijk.Enabled());
  EXPECT_TRUE(f.txtHoogte.Enabled());
  // The species comes from the search dialog only.
  EXPECT_FALSE(f.txtSoort.Enabled());
  EXPECT_TRUE(f.cmdSoort.Visible());
  server().Events().SelectTab(f.TabStrip, "Inspectie");  // tabs change no enabling
  EXPECT_EQ(f.txtOorzaak.Enabled(), c.insp);
}

// Properties enables none of the three groups, inspection mode enables inspection and condition,
// and measure mode enables measure and condition. Tree 31 is used for measures because, as the
// preparation cases show, it opens without a question.
INSTANTIATE_TEST_SUITE_P(
    Modes, InputsTest,
    testing::Values(EnablingCase{"BoomEigenschappen", "2F", false, false, false},
                    EnablingCase{"BoomControleBeheer", "2F", true, false, true},
                    EnablingCase{"MaatregelenToevoegen", "31", false, true, true}));

// The preparations of the modes: their questions and messages, whether the
// dialog shows and whether a new record is made.
struct PreparationCase {
  const char* name;
  const char* mode;
  const char* tree;
  const char* sql;   // run before the call
  // The answer is queued before the call, since the question is asked during it.
  int answer;        // -1 none expected, 0 no, 1 yes
  Strings dialogue;  // messages and questions
  bool shown;
  bool make_new;
  base::DateTime now;  // tNow after the call
};

void PrintTo(const PreparationCase& c, std::ostream* out) {
  *out << c.name;
}

// A function, not a global: the calendar's own tables may not be ready when
// this file's globals are made.
std::vector<PreparationCase> PreparationCases() {
  // The fixed process clock; a new inspection shows it as 9-3-2024 10:00:00.
  const base::DateTime ten = doubles::FixedProcess().now;
  // The question names the next planned inspection of tree 30.
  const std::string planned =
      "question: De volgende controle voor deze boom is gepland op 8-3-2025 14:00:00.\r\n"
      "Wilt u toch een controle aanmaken?";
  const std::string today =
      "question: Er is vandaag al een controle ingevoerd, wilt u deze wijzigen?";
  const std::string today_m =
      "question: Er is vandaag al een maatregel ingevoerd, wilt u deze wijzigen?";
  // The times of today's inspection on tree 31 and today's measure on tree 32; editing one of them
  // sets tNow to its time instead of the clock.
  const base::DateTime at_830 = base::DateTime::FromParts(2024, 3, 9, 8, 30, 0);
  const base::DateTime at_915 = base::DateTime::FromParts(2024, 3, 9, 9, 15, 0);
  // Answering no to either question hides the dialog and makes nothing. Yes to the planned
  // question makes a new record at the clock's time, while yes to the today question edits the
  // existing one at its own time. A bad cycle unit only adds a message, a zero cycle length asks
  // nothing, and a tree outside the filter or on another map is reported as not found and not
  // shown.
  return {
      PreparationCase{"never inspected", "BoomControleBeheer", "2F", "", -1, {}, true, true, ten},
      PreparationCase{"inspected today, yes",
                      "BoomControleBeheer",
                      "31",
                      "",
                      1,
                      {today, "answer: yes"},
                      true,
                      false,
                      at_830},
      PreparationCase{"inspected today, no",
                      "BoomControleBeheer",
                      "31",
                      "",
                      0,
                      {today, "answer: no"},
                      false,
                      false,
                      ten},
      PreparationCase{"planned later, yes",
                      "BoomControleBeheer",
                      "30",
                      "",
                      1,
                      {planned, "answer: yes"},
                      true,
                      true,
                      ten},
      PreparationCase{"planned later, no",
                      "BoomControleBeheer",
                      "30",
                      "",
                      0,
                      {planned, "answer: no"},
                      false,
                      false,
                      ten},
      PreparationCase{"measure today, inspection overdue",
                      "BoomControleBeheer",
                      "32",
                      "",
                      -1,
                      {},
                      true,
                      true,
                      ten},
      PreparationCase{"status one second off",
                      "BoomControleBeheer",
                      "30",
                      "update elem set laststatus = '2024-03-08 14:00:01' where handle = '30'",
                      -1,
                      {},
                      true,
                      true,
                      ten},
      PreparationCase{"unit 6",
                      "BoomControleBeheer",
                      "30",
                      "update elem set cycle_unit = 6 where handle = '30'",
                      -1,
                      {"message: Controle periode onbekend"},
                      true,
                      true,
                      ten},
      PreparationCase{"length 0",
                      "BoomControleBeheer",
                      "30",
                      "update elem set cycle_length = 0 where handle = '30'",
                      -1,
                      {},
                      true,
                      true,
                      ten},
      PreparationCase{"measure, none before",
                      "MaatregelenToevoegen",
                      "2F",
                      "",
                      -1,
                      {"message: Nog geen controle aanwezig"},
                      false,
                      false,
                      ten},
      PreparationCase{"measure today, yes",
                      "MaatregelenToevoegen",
                      "32",
                      "",
                      1,
                      {today_m, "answer: yes"},
                      true,
                      false,
                      at_915},
      PreparationCase{"measure after today's inspection",
                      "MaatregelenToevoegen",
                      "31",
                      "",
                      -1,
                      {},
                      true,
                      true,
                      ten},
      PreparationCase{"outside the filter",
                      "BoomEigenschappen",
                      "33",
                      "",
                      -1,
                      {"message: object niet gevonden in tabel 'elem'"},
                      false,
                      false,
                      ten},
      PreparationCase{"another map",
                      "BoomEigenschappen",
                      "2F",
                      "update elem set kaart = '8' where handle = '2F'",
                      -1,
                      {"message: object niet gevonden in tabel 'elem'"},
                      false,
                      false,
                      ten},
  };
}

using PreparationTest = TreeDialogTable<PreparationCase>;

TEST_P(PreparationTest, AsksItsQuestionsAndDecidesMakeNew) {
  const PreparationCase& c = GetParam();
  // An empty sql means there is nothing to run.
  if (*c.sql != '\0') install_.Project(c.sql);
  if (c.answer >= 0) ui_.Answer(c.answer == 1);
  Call(c.mode, c.tree);
  Strings seen;
  for (const std::string& line : ui_.log) {
    // Messages about missing neighbourhoods depend on the district data, not on the preparation,
    // so they are left out.
    const bool neighbourhoods = line.find("geen buurt") != std::string::npos;
    if (!neighbourhoods && (line.starts_with("message: ") || line.starts_with("question: ") ||
                            line.starts_with("answer: "))) {
      seen.push_back(line);
    }
  }
  EXPECT_EQ(seen, c.dialogue);
  EXPECT_EQ(Shown(), c.shown);
  EXPECT_EQ(state().MakeNew, c.make_new);
  EXPECT_EQ(state().tNow, c.now);
  // Only a prepared tree is highlighted.
  for (const auto& e : doc().entities) {
    if (e->handle == c.tree) {
      EXPECT_EQ(e->highlighted, c.shown);
    }
  }
}

// The cases are built here, when the suite is instantiated, instead of in a global.
INSTANTIATE_TEST_SUITE_P(Modes, PreparationTest, testing::ValuesIn(PreparationCases()));

// The last inspection was 2023-01-10 14:00 and the next is due a year later at the same hour. At
// 10:00 on 2024-01-10 that moment is still ahead, so the question comes; at 15:00 it has passed,
// and the dialog opens without one.
TEST_F(TreeDialogTest, TheYearPeriodCountsTheTimeOfDay) {
  install_.Project("update elem set lastcontr = '2023-01-10 14:00:00' where handle = '30'");
  process_.now = base::DateTime::FromParts(2024, 1, 10, 10, 0, 0);
  ui_.Answer(true);
  Call("BoomControleBeheer", "30");
  EXPECT_EQ(ui_.Dialogue(),
            Strings{"question: De volgende controle voor deze boom is gepland op 10-1-2024 "
                    "14:00:00.\r\nWilt u toch een controle aanmaken?"});
  ui_.log.clear();
  process_.now = base::DateTime::FromParts(2024, 1, 10, 15, 0, 0);
  Call("BoomControleBeheer", "30");
  EXPECT_TRUE(ui_.Dialogue().empty());
  EXPECT_TRUE(Shown());
}

TEST_F(TreeDialogTest, LoadsTheElementAndEmptiesWhatItHasNot) {
  Call("BoomEigenschappen", "2F");
  FrmArvelon& f = dlg();
  EXPECT_EQ(f.cboWijk.Text(), "Centrum");
  EXPECT_EQ(f.cboBuurt.Text(), "Kerkbuurt");
  EXPECT_EQ(f.cboBuurt.ListCount(), 2);
  EXPECT_EQ(f.txtLocatie.Text(), "Marktplein 3");
  EXPECT_EQ(f.txtCode.Text(), "101");
  EXPECT_EQ(f.txtSoort.Text(), "Prunus serrulata 'Kanzan'");
  EXPECT_EQ(f.txtJaar.Text(), "1990");
  EXPECT_EQ(f.txtCycleLength.Text(), "1");
  EXPECT_EQ(f.cboCycleUnit.Text(), "Jaar");
  EXPECT_EQ(f.cboKroondiameter.Text(), "3-6 m");
  EXPECT_EQ(f.cboOmtrek.Text(), "50-100");
  EXPECT_EQ(f.txtHoogte.Text(), "12,5");
  EXPECT_EQ(f.CboInventarisatie.Text(), "Eigen");
  EXPECT_EQ(f.txtBijzonderheden.Text(), "bij de kerk");
  EXPECT_EQ(f.chkVerplantbaar.Value(), 2);
  EXPECT_EQ(f.cboConditie.Text(), "Matig");
  EXPECT_EQ(f.cboGevaar.Text(), "Laag");
  EXPECT_EQ(f.cboRisico.Text(), "Tijdelijk");
  // No status row: urgency, inspection and measure stay empty.
  EXPECT_EQ(f.cboUrgentie.ListIndex(), -1);
  EXPECT_EQ(f.txtInspectieDatum.Text(), "");
  EXPECT_EQ(f.txtMaatregelDatum.Text(), "");
  EXPECT_EQ(f.LblOmtrek.Caption(), "Omtrek");

  // A second tree: everything of the first one is gone.
  Call("BoomEigenschappen", "32");
  EXPECT_EQ(f.txtBijzonderheden.Text(), "");
  EXPECT_EQ(f.cboBuurt.ListCount(), 0);
  EXPECT_EQ(f.cboWijk.Text(), "Haven");
  EXPECT_EQ(f.cboCycleUnit.Text(), "Kwartaal");
  EXPECT_EQ(f.cboUrgentie.Text(), "Komende beheerperiode");  // third row, whatever its id
  EXPECT_EQ(f.DefectBox("ck", 2).Value(), 1);
}

// The height is formatted with the user's locale: 12,5 in the default one, 12.5 in English.
TEST_F(TreeDialogTest, TheHeightIsShownInTheUsersLocale) {
  locale_ = &base::Locale::English();
  Call("BoomEigenschappen", "2F");
  EXPECT_EQ(dlg().txtHoogte.Text(), "12.5");
}

// Which status fields each frame shows, by mode and MakeNew.
TEST_F(TreeDialogTest, TheInspectionAndMeasureFramesFollowTheMode) {
  FrmArvelon& f = server().frmArvelon();
  // The nine status fields, inspection first and measure second.
  struct Shown {
    std::string insp_date, insp_who, insp_org, advice, cause, meas_date, meas_who, meas_org,
        measure;
  };
  // shown reads the fields at the moment of the call, and expect compares each one separately, so
  // a failure names the field.
  const auto shown = [&] {
    return Shown{f.txtInspectieDatum.Text(),
                 f.cboInspectieControleur.Text(),
                 f.cboInspectieOrganisatie.Text(),
                 f.cboAanbeveling.Text(),
                 f.txtOorzaak.Text(),
                 f.txtMaatregelDatum.Text(),
                 f.cboMaatregelControleur.Text(),
                 f.cboMaatregelOrganisatie.Text(),
                 f.txtMaatregel.Text()};
  };
  const auto expect = [](const Shown& seen, const Shown& want) {
    EXPECT_EQ(seen.insp_date, want.insp_date);
    EXPECT_EQ(seen.insp_who, want.insp_who);
    EXPECT_EQ(seen.insp_org, want.insp_org);
    EXPECT_EQ(seen.advice, want.advice);
    EXPECT_EQ(seen.cause, want.cause);
    EXPECT_EQ(seen.meas_date, want.meas_date);
    EXPECT_EQ(seen.meas_who, want.meas_who);
    EXPECT_EQ(seen.meas_org, want.meas_org);
    EXPECT_EQ(seen.measure, want.measure);
  };

  // A new inspection of a tree never inspected: the defaults, the inspector
  // last used in this process (none yet).
  Call("BoomControleBeheer", "2F");
  expect(shown(), {"9-3-2024 10:00:00", "", "", "", "", "", "", "", ""});
  // The inspector and organisation kept in the state fill a new inspection's header.
  state().cControleur = "Klaas";
  state().cOrganisatie = "Aannemer";
  Call("BoomControleBeheer", "2F");
  expect(shown(), {"9-3-2024 10:00:00", "Klaas", "Aannemer", "", "", "", "", "", ""});

  // Today's inspection edited: all five stored fields.
  ui_.Answer(true);
  Call("BoomControleBeheer", "31");
  expect(shown(), {"9-3-2024 8:30:00", "Jan", "Aannemer", "Vellen", "Holte", "", "", "", ""});
  EXPECT_EQ(f.cboUrgentie.Text(), "Zo spoedig mogelijk");
  EXPECT_EQ(f.DefectBox("cw", 5).Value(), 1);
  EXPECT_EQ(f.DefectTextBox("cw", 5).Text(), "wortels");

  // A new inspection after today's measure: the measure's header, no text.
  Call("BoomControleBeheer", "32");
  // The defaults for the new inspection sit beside the header of today's measure, whose text stays
  // empty.
  expect(shown(), {"9-3-2024 10:00:00", "Klaas", "Aannemer", "", "", "9-3-2024 9:15:00", "Klaas",
                   "Aannemer", ""});
  EXPECT_EQ(f.DefectBox("ck", 2).Value(), 1);  // defects of the latest row, a measure

  // A new measure after today's inspection: the inspection's header.
  Call("MaatregelenToevoegen", "31");
  expect(shown(), {"9-3-2024 8:30:00", "Jan", "Aannemer", "", "", "9-3-2024 10:00:00", "Klaas",
                   "Aannemer", ""});

  // Today's measure edited.
  ui_.Answer(true);
  Call("MaatregelenToevoegen", "32");
  expect(shown(), {"", "", "", "", "", "9-3-2024 9:15:00", "Klaas", "Aannemer", "Kroon gesnoeid"});

  // Properties with MakeNew false: the latest inspection in full. Its
  // inspector "Piet " is stored trimmed, so the entry "Piet " (with its
  // blank) is not selected.
  Call("BoomEigenschappen", "30");
  expect(shown(), {"8-3-2024 14:00:00", "", "Gemeente", "Snoeien", "Dood hout", "", "", "", ""});
  EXPECT_EQ(f.DefectTextBox("cs", 7).Text(), "scheur");
  EXPECT_EQ(f.DefectBox("cs", 7).Value(), 2);

  // Properties with MakeNew left true by the last new inspection: headers only.
  Call("BoomControleBeheer", "2F");
  Call("BoomEigenschappen", "31");
  expect(shown(), {"9-3-2024 8:30:00", "Jan", "Aannemer", "", "", "", "", "", ""});
}

// The inspectors' list as the configuration gives it.
struct PickListCase {
  const char* name;
  const char* sql;
  Strings entries;  // of cboInspectieControleur
  Strings messages;
};

void PrintTo(const PickListCase& c, std::ostream* out) {
  *out << c.name;
}

using PickListTest = TreeDialogTable<PickListCase>;

// Both inspector lists are filled from the same configuration and must match entry for entry.
TEST_P(PickListTest, FollowsTheConfiguration) {
  const PickListCase& c = GetParam();
  install_.Project(c.sql);
  Call("BoomEigenschappen", "2F");
  Strings entries;
  for (const auto& e : dlg().cboInspectieControleur.Entries()) entries.push_back(e.text);
  EXPECT_EQ(entries, c.entries);
  EXPECT_EQ(dlg().cboMaatregelControleur.Entries(), dlg().cboInspectieControleur.Entries());
  EXPECT_EQ(ui_.Messages(), c.messages);
}

// cnaam is split at commas: blanks after a comma are kept, an empty part ends the list, a trailing
// comma adds nothing, and blanks only give no entries plus a message.
INSTANTIATE_TEST_SUITE_P(
    Configurations, PickListTest,
    testing::Values(
        PickListCase{"two names", "update bconfig set cnaam = 'Jan,Piet'", {"Jan", "Piet"}, {}},
        PickListCase{
            "blank after a comma", "update bconfig set cnaam = 'Jan, Piet'", {"Jan", " Piet"}, {}},
        PickListCase{
            "two commas end the list", "update bconfig set cnaam = 'Jan,,Piet'", {"Jan"}, {}},
        PickListCase{"a trailing comma adds nothing",
                     "update bconfig set cnaam = 'Jan,Piet,'",
                     {"Jan", "Piet"},
                     {}},
        PickListCase{"blanks only",
                     "update bconfig set cnaam = '   '",
                     {},
                     {"veld 'cNaam' leeg in tabel 'bConfig'"}}));

// nomtrek 2 renames the girth label; the hazard, risk and cycle unit lists are fixed and need no
// configuration.
TEST_F(TreeDialogTest, PickListsOfTheOtherConfiguredWordsAndFixedLists) {
  install_.Project("update bconfig set nomtrek = 2");
  Call("BoomEigenschappen", "2F");
  EXPECT_EQ(dlg().LblOmtrek.Caption(), "Doorsnede");
  EXPECT_EQ((Strings{dlg().cboGevaar.List(0), dlg().cboGevaar.List(1)}), (Strings{"Laag", "Hoog"}));
  EXPECT_EQ(dlg().cboRisico.List(2), "Permanant");
  EXPECT_EQ(dlg().cboCycleUnit.List(4), "Dag");
}

TEST_F(TreeDialogTest, ADistrictWithoutNeighbourhoodsIsNamedAndPickingRefills) {
  // Tree 32 lies in district 3, Haven, which has no neighbourhoods.
  Call("BoomEigenschappen", "32");  // district 3, Haven, has no neighbourhoods
  // Selecting the district in loading refills the list, and loading refills it again.
  EXPECT_EQ(ui_.Messages(),
            (Strings{"geen buurt gevonden voor wijk '3'", "geen buurt gevonden voor wijk '3'"}));
  FrmArvelon& f = dlg();
  EXPECT_EQ(f.cboBuurt.ListCount(), 0);

  Call("BoomEigenschappen", "2F");
  ASSERT_EQ(f.cboBuurt.Text(), "Kerkbuurt");
  // Index 1 is Noord. Its list holds only Park, and since the element's neighbourhood 12 is not
  // among it, nothing is selected.
  server().Events().Pick(f.cboWijk, 1);  // Noord: only Park, not the element's 12
  EXPECT_EQ(f.cboBuurt.ListCount(), 1);
  EXPECT_EQ(f.cboBuurt.List(0), "Park");
  EXPECT_EQ(f.cboBuurt.ListIndex(), -1);
  // Index 0 is Centrum, whose list again contains the element's neighbourhood, so it is selected
  // again.
  server().Events().Pick(f.cboWijk, 0);  // back to Centrum: the element's neighbourhood again
  EXPECT_EQ(f.cboBuurt.Text(), "Kerkbuurt");
}

TEST_F(TreeDialogTest, AnErrorInsideAnEventIsReportedAndTheDialogStaysUsable) {
  Call("BoomEigenschappen", "2F");
  FrmArvelon& f = dlg();
  // Dropping objec makes the refill in the next event fail.
  install_.Project("drop table objec");
  ui_.log.clear();
  // Pick returns false, and the failure becomes exactly one error line in the log.
  EXPECT_FALSE(server().Events().Pick(f.cboWijk, 1));
  ASSERT_EQ(ui_.log.size(), 1u);
  EXPECT_TRUE(ui_.log[0].starts_with("error: ")) << ui_.log[0];
  EXPECT_TRUE(Shown());
  EXPECT_TRUE(server().Events().Type(f.txtLocatie, "Nieuw"));
  EXPECT_EQ(f.txtLocatie.Text(), "Nieuw");
  EXPECT_TRUE(server().Events().Click(f.cmdCancel));
  EXPECT_FALSE(Shown());
}

// Nulls and unknown ids, such as risk 7 and district 9, leave the selections empty without any
// message.
TEST_F(TreeDialogTest, AHalfFilledTreeStillOpens) {
  install_.Project(
      "update elem set conditie = null, gevaar = null, risico = 7, soort = null, wijk = 9 "
      "where handle = '2F'");
  Call("BoomEigenschappen", "2F");
  ASSERT_TRUE(Shown());
  EXPECT_TRUE(ui_.Dialogue().empty()) << ui_.Dialogue().front();
  FrmArvelon& f = dlg();
  EXPECT_EQ(f.cboConditie.ListIndex(), -1);
  EXPECT_EQ(f.cboGevaar.ListIndex(), -1);
  EXPECT_EQ(f.cboRisico.ListIndex(), -1);
  EXPECT_EQ(f.cboWijk.ListIndex(), -1);
  EXPECT_EQ(f.cboBuurt.ListCount(), 0);
  EXPECT_EQ(f.txtSoort.Text(), "");
  EXPECT_EQ(f.txtLocatie.Text(), "Marktplein 3");
}

}  // namespace
}  // namespace arv::dialog
