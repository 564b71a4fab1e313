// OK of the tree record dialog, end to end: the checks with their messages,
// and the columns each mode writes, read back with plain SQL.
#include <gtest/gtest.h>

#include <variant>

#include "tests/save/save_fixture.h"

namespace arv::save::testing {
namespace {

using SaveTest = SaveFixture;

// Both the tree row and the whole inspection table are read before the call. After OK, Changed
// keeps only the columns that differ, so the expected map below is the complete set of columns a
// properties save touches. The final comparison shows that this mode adds or alters no inspection
// row.
TEST_F(SaveTest, PropertiesWriteTheElementColumnsAndNothingElse) {
  const Row tree = Tree("2F");
  const std::vector<Row> inspections = Rows("select * from bomen");
  Call("BoomEigenschappen", "2F");
  ASSERT_TRUE(dialog().Visible());

  // Every field changed, so every column written shows.
  Pick("cboWijk", 1);  // Noord, whose neighbourhoods are refilled
  Pick("cboBuurt", 0);
  // The blanks around the text are there to show the save trims both ends: the column receives
  // "Parkweg 1".
  Type("txtLocatie", "  Parkweg 1 ");
  EXPECT_TRUE(server().Events().Click(dialog().cmdSoort));
  // The species dialog; one species matches.
  EXPECT_TRUE(server().Events().Type(server().FrmSelect().TxtSearch, "Quercus"));
  EXPECT_TRUE(server().Events().Click(server().FrmSelect().cmdOK));
  // Every box here gets a value different from the stored one; otherwise that column would drop
  // out of Changed and its write would go unchecked.
  Type("txtJaar", "1995");
  Type("txtCycleLength", "3");
  Pick("cboCycleUnit", 2);
  Pick("cboKroondiameter", 2);
  Type("cboOmtrek", "75-80");  // typed, not in the list
  // The comma is the decimal separator of the run's locale; the text reads back as the real 13.75.
  Type("txtHoogte", "13,75");
  Pick("CboInventarisatie", 1);
  Type("txtBijzonderheden", " bij de bank ");
  Check("chkVerplantbaar", 1);
  OK();

  // OK clears the log before the click, so a lone hide line means every check passed and no
  // message was shown.
  EXPECT_EQ(ui_.log, Strings{"hide: frmArvelon"});
  EXPECT_FALSE(doc().entities[0]->highlighted);
  // mutdatum takes the fixed moment every save in these tests stamps, while location and remarks
  // are stored trimmed.
  EXPECT_EQ(Changed(tree, Tree("2F")), (Row{
                                           {"wijk", "integer:2"},
                                           {"objec", "integer:21"},
                                           {"locatieoms", "text:Parkweg 1"},
                                           {"soort", "text:3"},
                                           {"jaar", "integer:1995"},
                                           {"cycle_length", "integer:3"},
                                           {"cycle_unit", "integer:3"},
                                           {"kdiameter", "text:6-9 m"},
                                           {"b_omtrek", "text:75-80"},
                                           {"hoogte", "real:13.75"},
                                           {"inventid", "text:Extern"},
                                           {"bijzonderh", "text:bij de bank"},
                                           {"verplant", "integer:1"},
                                           {"mutuser", "text:"},  // no inspection saved yet
                                           {"mutdatum", "text:2024-03-09 10:00:00"},
                                       }));
  EXPECT_EQ(Rows("select * from bomen"), inspections);
}

// The tree's row and the inspection row already stored for code 102 are read first, so that the
// test can prove the new inspection is added beside that row rather than written over it.
TEST_F(SaveTest, ANewInspectionAddsARowAndSetsTheTreesStatus) {
  const Row tree = Tree("30");
  const Row yesterday = OneRow("select * from bomen where code = 102");
  // The answer is queued before the call because the question is asked while the dialog is being
  // opened.
  ui_.Answer(true);  // the next inspection is planned for next year
  Call("BoomControleBeheer", "30");
  ASSERT_TRUE(dialog().Visible());

  // In the urgency, danger and risk lists the stored number is the picked index plus one: 3
  // becomes 4, 0 becomes 1 and 2 becomes 3.
  Pick("cboConditie", 2);
  Pick("cboUrgentie", 3);
  Pick("cboGevaar", 0);
  Pick("cboRisico", 2);
  Check("chkCk3", 2);
  Check("chkCw5", 1);
  Type("txtCwtxt5", " wortelopslag ");
  Check("chkVerplantbaar", 2);
  Pick("cboInspectieControleur", 1);  // "Piet " with its blank
  Pick("cboInspectieOrganisatie", 0);
  Pick("cboAanbeveling", 2);
  Type("txtOorzaak", " Zwam in voet ");
  OK();

  EXPECT_EQ(ui_.log, Strings{"hide: frmArvelon"});
  // Ordering by datum puts the older row first and the row written by this OK second.
  const std::vector<Row> rows = Rows("select * from bomen where code = 102 order by datum");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], yesterday);
  // The defects start from the latest status row (ck1 and cs7 with their
  // descriptions); the further-investigation data from the fixed values.
  EXPECT_EQ(rows[1], (Row{
                         {"code", "integer:102"},
                         {"datum", "text:2024-03-09 10:00:00"},
                         {"type", "text:C"},
                         {"controleur", "text:Piet "},
                         {"ctype", "text:Gemeente"},
                         {"aanbev", "text:Vellen"},
                         {"oorzaak", "text:Zwam in voet"},
                         {"maatr", "text:"},
                         {"conditie", "text:Slecht"},
                         {"urgentie", "integer:4"},
                         {"gevaar", "integer:1"},
                         {"risico", "integer:3"},
                         {"ck1", "integer:1"},
                         {"cktxt1", "text:zwam"},
                         {"ck2", "integer:0"},
                         {"ck3", "integer:2"},
                         {"ck4", "integer:0"},
                         {"ck5", "integer:0"},
                         {"ck6", "integer:0"},
                         {"ck7", "integer:0"},
                         {"ck9", "integer:0"},
                         {"cktxt9", "text:"},
                         {"cs1", "integer:0"},
                         {"cstxt1", "text:"},
                         {"cs2", "integer:0"},
                         {"cs3", "integer:0"},
                         {"cs4", "integer:0"},
                         {"cs5", "integer:0"},
                         {"cs6", "integer:0"},
                         {"cs7", "integer:2"},
                         {"cstxt7", "text:scheur"},
                         {"cw1", "integer:0"},
                         {"cwtxt1", "text:"},
                         {"cw2", "integer:0"},
                         {"cw3", "integer:0"},
                         {"cw5", "integer:1"},
                         {"cwtxt5", "text:wortelopslag"},
                         {"foto", "text:"},
                         {"monument", "integer:0"},
                         {"nadlocoms", "text:"},
                         {"ohoogte", "integer:0"},
                         {"rooilijst", "integer:0"},
                         {"toekomst", "text:"},
                     }));
  // The tree takes over the inspection's condition values and both timestamps. mutuser keeps the
  // inspector's trailing blank, because picked list texts are not trimmed the way text boxes are.
  EXPECT_EQ(Changed(tree, Tree("30")), (Row{
                                           {"conditie", "text:Slecht"},
                                           {"urgentie", "integer:4"},
                                           {"gevaar", "integer:1"},
                                           {"risico", "integer:3"},
                                           {"bijzonderh", "text:"},  // the empty box
                                           {"verplant", "integer:2"},
                                           {"lastcontr", "text:2024-03-09 10:00:00"},
                                           {"laststatus", "text:2024-03-09 10:00:00"},
                                           {"mutuser", "text:Piet "},
                                           {"mutdatum", "text:2024-03-09 10:00:00"},
                                       }));
}

// No answer is queued, because this mode asks no question here; a queued answer would stay unused.
TEST_F(SaveTest, ANewMeasureLeavesTheLastInspectionDate) {
  const Row tree = Tree("31");
  Call("MaatregelenToevoegen", "31");  // today's inspection is no measure: no question
  ASSERT_TRUE(dialog().Visible());
  Type("txtCktxt1", "zwam");  // ticked in today's inspection without a description
  Type("txtCstxt7", "scheur");
  Pick("cboMaatregelControleur", 2);
  Pick("cboMaatregelOrganisatie", 1);
  Type("txtMaatregel", " Kroon gesnoeid ");
  OK();

  EXPECT_EQ(ui_.log, Strings{"hide: frmArvelon"});
  // The measure is told apart from today's inspection of code 103 by its type 'M'.
  Row measure = OneRow("select * from bomen where code = 103 and type = 'M'");
  // Only these columns are compared. urgentie and cwtxt5 are never entered in this test, so their
  // expected values show what the save carries over into the measure row.
  EXPECT_EQ((Row{{"datum", measure["datum"]},
                 {"controleur", measure["controleur"]},
                 {"ctype", measure["ctype"]},
                 {"aanbev", measure["aanbev"]},
                 {"oorzaak", measure["oorzaak"]},
                 {"maatr", measure["maatr"]},
                 {"urgentie", measure["urgentie"]},
                 {"cwtxt5", measure["cwtxt5"]}}),
            (Row{{"datum", "text:2024-03-09 10:00:00"},
                 {"controleur", "text:Klaas"},
                 {"ctype", "text:Aannemer"},
                 {"aanbev", "text:"},
                 {"oorzaak", "text:"},
                 {"maatr", "text:Kroon gesnoeid"},
                 {"urgentie", "integer:1"},
                 {"cwtxt5", "text:wortels"}}));
  // lastmaatr and laststatus move, but lastcontr does not. That difference is the point of the
  // test's name.
  EXPECT_EQ(Changed(tree, Tree("31")), (Row{
                                           {"bijzonderh", "text:"},
                                           {"lastmaatr", "text:2024-03-09 10:00:00"},
                                           {"laststatus", "text:2024-03-09 10:00:00"},
                                           {"mutuser", "text:Klaas"},
                                           {"mutdatum", "text:2024-03-09 10:00:00"},
                                       }));
}

TEST_F(SaveTest, ChangingTodaysRecordOverwritesItAndKeepsWhatTheDialogDoesNotShow) {
  // Today's rows of codes 103 and 104 get values in columns the dialog does not show, so the
  // overwrite can be seen to keep them. Tree 32 is given an objec row of its own.
  install_.Project(R"(
    update bomen set nadlocoms = 'n', ohoogte = 3, rooilijst = 1, toekomst = 't'
     where code in (103, 104) and datum like '2024-03-09%';
    insert into objec values (31, 3, 'Kade');
    update elem set objec = 31 where handle = '32';)");
  struct Case {
    const char* mode;
    const char* tree;
    int code;
    const char* datum;
    const char* text_box;
    const char* column;
    const char* foto;
  };
  // There is one case per mode, each on a tree whose row for the run's day already exists. The
  // case carries that row's code, its timestamp and the box and column the mode writes.
  for (const Case& c : {Case{"BoomControleBeheer", "31", 103, "2024-03-09 08:30:00", "txtOorzaak",
                             "oorzaak", "f103.jpg"},
                        Case{"MaatregelenToevoegen", "32", 104, "2024-03-09 09:15:00",
                             "txtMaatregel", "maatr", "f104.jpg"}}) {
    SCOPED_TRACE(c.mode);
    const std::string today = "select * from bomen where code = " + std::to_string(c.code) +
                              " and datum = '" + c.datum + "'";
    const Row before = OneRow(today);
    // Answering yes chooses to change today's record instead of adding another one.
    ui_.Answer(true);  // change today's record
    Call(c.mode, c.tree);
    ASSERT_TRUE(dialog().Visible());
    // The two descriptions are filled because today's record has those defects ticked without
    // text; left empty, the checks would stop the save.
    Type("txtCktxt1", "zwam");
    Type("txtCstxt7", "scheur");
    Type(c.text_box, "Holte in stam");
    OK();

    EXPECT_EQ(ui_.Messages(), Strings{});
    // The row count stays at two, so today's row was overwritten and no third row was added.
    EXPECT_EQ(Rows("select * from bomen where code = " + std::to_string(c.code)).size(), 2u);
    const Row changed = Changed(before, OneRow(today));
    EXPECT_EQ(changed.at(c.column), "text:Holte in stam");
    // Each column the dialog does not show must be absent from Changed, which means its stored
    // value is unchanged.
    for (const char* kept : {"foto", "monument", "nadlocoms", "ohoogte", "rooilijst", "toekomst"}) {
      EXPECT_EQ(changed.count(kept), 0u) << kept;
    }
    // foto is non-empty beforehand, so its absence from Changed proves the value was kept and not
    // merely empty both times.
    EXPECT_EQ(before.at("foto"), std::string("text:") + c.foto);
    // Its own time stamp, not the moment of this call.
    EXPECT_EQ(Tree(c.tree).at("mutdatum"), std::string("text:") + c.datum);
    // laststatus also keeps the record's own time rather than the moment of this call.
    EXPECT_EQ(Tree(c.tree).at("laststatus"), std::string("text:") + c.datum);
  }
}

// What the user does before OK.
struct Action {
  // kind decides which alternative of value is in use: kType uses the text and kPick and kCheck
  // use the int. The helpers T, P and C build each kind with the matching alternative, so the
  // std::get calls in Do find the type they ask for.
  enum Kind { kType, kPick, kCheck } kind;
  const char* control;
  std::variant<const char*, int> value;
};
Action T(const char* control, const char* text) {
  return {Action::kType, control, text};
}
Action P(const char* control, int index) {
  return {Action::kPick, control, index};
}
Action C(const char* control, int value) {
  return {Action::kCheck, control, value};
}

// message is the expected text after "message: " in the log. It is the message of the first check
// that fails, not of every wrong entry in actions.
struct CheckCase {
  const char* name;
  const char* mode;
  const char* tree;
  std::vector<Action> actions;
  const char* message;
};

// Without this overload googletest would print the case as raw bytes; here it prints only the
// name.
void PrintTo(const CheckCase& c, std::ostream* out) {
  *out << c.name;
}

class CheckTest : public SaveFixture, public ::testing::WithParamInterface<CheckCase> {
 protected:
  // Actions are replayed in the listed order. The order can matter: picking a district refills the
  // neighbourhood list, so a later neighbourhood pick depends on it.
  void Do(const std::vector<Action>& actions) {
    for (const Action& a : actions) {
      switch (a.kind) {
        case Action::kType:
          Type(a.control, std::get<const char*>(a.value));
          break;
        case Action::kPick:
          Pick(a.control, std::get<int>(a.value));
          break;
        case Action::kCheck:
          Check(a.control, std::get<int>(a.value));
          break;
      }
    }
  }
};

// The entries and the container's bytes are taken just before OK. The log must show the dialog
// hidden, one message and the dialog shown again. Equal entries and bytes afterwards prove that a
// failed check resets no input and writes nothing.
TEST_P(CheckTest, TheFirstFailureIsToldAndTheDialogComesBackAsItWas) {
  const CheckCase& c = GetParam();
  Call(c.mode, c.tree);
  // If the dialog did not open, the last log line is printed to show why.
  ASSERT_TRUE(dialog().Visible()) << ui_.log.back();
  Do(c.actions);
  const std::vector<std::string> entries = Entries();
  const std::string bytes = Bytes();
  OK();
  EXPECT_EQ(ui_.log, (Strings{"hide: frmArvelon", std::string("message: ") + c.message,
                              "show: frmArvelon"}));
  EXPECT_EQ(Entries(), entries);
  EXPECT_EQ(Bytes(), bytes);
  EXPECT_FALSE(doc().entities[0]->highlighted);
}

// Picking any urgency gets the inspection past the urgency check, so the cases built on it reach
// the checks that come later.
const std::vector<Action> kInspectionReady = {P("cboUrgentie", 0)};

// The base vector is taken by value, so kInspectionReady itself is never extended.
std::vector<Action> Plus(std::vector<Action> actions, std::initializer_list<Action> more) {
  actions.insert(actions.end(), more);
  return actions;
}

// Several cases make more than one entry wrong to fix the order of the checks. NoNeighbourhood
// also empties the year, yet the neighbourhood message comes. MeasureModeChecksTheElementFirst
// empties the year and the condition, and the year message wins.
INSTANTIATE_TEST_SUITE_P(
    Messages, CheckTest,
    ::testing::Values(
        CheckCase{"NoDistrict",
                  "BoomEigenschappen",
                  "2F",
                  {T("cboWijk", "Nergens"), T("cboBuurt", "Nergens")},
                  "Wijk niet bekend"},
        CheckCase{"NoNeighbourhood",
                  "BoomEigenschappen",
                  "2F",
                  {T("cboBuurt", "Nergens"), T("txtJaar", "")},
                  "Buurt niet bekend"},
        CheckCase{"YearOfBlanks",
                  "BoomEigenschappen",
                  "2F",
                  {T("txtJaar", "   ")},
                  "Jaar van aanleg niet bekend"},
        CheckCase{"NoPeriodLength",
                  "BoomEigenschappen",
                  "2F",
                  {T("txtCycleLength", " ")},
                  "Controle periode niet bekend"},
        CheckCase{"NoPeriodUnit",
                  "BoomEigenschappen",
                  "2F",
                  {T("cboCycleUnit", "Eeuw")},
                  "Controle periode niet bekend"},
        CheckCase{"NoConditionBeforeNoInspector",
                  "BoomControleBeheer",
                  "2F",
                  {T("cboConditie", "Onbekend")},
                  "Conditie niet bekend"},
        CheckCase{"NoUrgency", "BoomControleBeheer", "2F", {}, "Urgentie niet bekend"},
        CheckCase{"NoDanger", "BoomControleBeheer", "2F",
                  Plus(kInspectionReady, {T("cboGevaar", "")}), "Gevaar niet bekend"},
        CheckCase{"NoRisk", "BoomControleBeheer", "2F",
                  Plus(kInspectionReady, {T("cboRisico", "Groot")}), "Risico niet bekend"},
        CheckCase{"CrownFruitBodyOfBlanks", "BoomControleBeheer", "2F",
                  Plus(kInspectionReady, {C("chkCk1", 1), T("txtCktxt1", "  ")}),
                  "Vruchtlichaam niet ingevuld"},
        CheckCase{"CrownOther", "BoomControleBeheer", "2F",
                  Plus(kInspectionReady, {C("chkCk9", 1)}), "Overig niet ingevuld"},
        CheckCase{"TrunkFruitBody", "BoomControleBeheer", "2F",
                  Plus(kInspectionReady, {C("chkCs1", 1)}), "Vruchtlichaam niet ingevuld"},
        CheckCase{"TrunkOther", "BoomControleBeheer", "2F",
                  Plus(kInspectionReady, {C("chkcs7", 1)}), "Overig niet ingevuld"},
        CheckCase{"RootFruitBody", "BoomControleBeheer", "2F",
                  Plus(kInspectionReady, {C("chkCw1", 1)}), "Vruchtlichaam niet ingevuld"},
        CheckCase{"RootOther", "BoomControleBeheer", "2F", Plus(kInspectionReady, {C("chkCw5", 1)}),
                  "Overig niet ingevuld"},
        // A greyed box is not ticked: its empty description passes.
        CheckCase{"GreyedBoxesPassToTheInspector", "BoomControleBeheer", "2F",
                  Plus(kInspectionReady,
                       {C("chkCk1", 2), C("chkCk9", 2), C("chkcs7", 2), C("chkCw5", 2)}),
                  "Controleur niet bekend"},
        CheckCase{"NoOrganisation", "BoomControleBeheer", "2F",
                  Plus(kInspectionReady, {P("cboInspectieControleur", 0)}),
                  "Organisatie niet bekend"},
        CheckCase{"NoMeasureInspector", "MaatregelenToevoegen", "30", {}, "Controleur niet bekend"},
        CheckCase{"NoMeasureOrganisation",
                  "MaatregelenToevoegen",
                  "30",
                  {P("cboMaatregelControleur", 0)},
                  "Organisatie niet bekend"},
        CheckCase{"MeasureOfBlanks",
                  "MaatregelenToevoegen",
                  "30",
                  {P("cboMaatregelControleur", 0), P("cboMaatregelOrganisatie", 0),
                   T("txtMaatregel", "   ")},
                  "Maatregel niet bekend"},
        CheckCase{"MeasureModeChecksTheElementFirst",
                  "MaatregelenToevoegen",
                  "30",
                  {T("txtJaar", ""), T("cboConditie", "")},
                  "Jaar van aanleg niet bekend"}),
    [](const ::testing::TestParamInfo<CheckCase>& param_info) { return param_info.param.name; });

// The check fails on the unknown inspector, yet both typed values are already in the shared state.
// The takeover therefore happens before the check and survives its failure.
TEST_F(SaveTest, TheInspectorIsTakenOverBeforeItIsChecked) {
  Call("BoomControleBeheer", "2F");
  Pick("cboUrgentie", 0);
  Type("cboInspectieControleur", "Onbekende");
  Type("cboInspectieOrganisatie", "Gemeente");
  OK();
  EXPECT_EQ(ui_.Messages(), Strings{"Controleur niet bekend"});
  EXPECT_EQ(state().cControleur, "Onbekende");
  EXPECT_EQ(state().cOrganisatie, "Gemeente");
}

// Each word reaches StartArvelon while the dialog is open and replaces the mode OK acts on. The
// lowercase form of a real mode is refused too, so the mode match depends on case.
TEST_F(SaveTest, AModeWordOfALaterCallSavesNothing) {
  for (const char* word : {"AlleBomen", "boomeigenschappen"}) {
    SCOPED_TRACE(word);
    Call("BoomEigenschappen", "2F");
    Type("txtHoogte", "20");
    server().StartArvelon(word);  // the presentation of the CAD side, while the dialog is open
    const std::string bytes = Bytes();
    OK();
    // Unlike a failed check, no show line follows: the dialog is not brought back. The unchanged
    // bytes show that nothing was saved.
    EXPECT_EQ(ui_.log, (Strings{"hide: frmArvelon",
                                std::string("message: cmdOk_Click: mode niet bekend: ") + word}));
    EXPECT_EQ(Bytes(), bytes);
  }
}

// The first save records Piet as inspector in the shared state. The later properties save, which
// has no inspector box of its own, stamps that name with its blank into mutuser.
TEST_F(SaveTest, APropertiesSaveStampsTheInspectorOfTheLastInspection) {
  ui_.Answer(true);
  Call("BoomControleBeheer", "30");
  Pick("cboInspectieControleur", 1);
  Pick("cboInspectieOrganisatie", 1);
  OK();
  ASSERT_EQ(ui_.Messages(), Strings{});

  Call("BoomEigenschappen", "2F");
  OK();
  EXPECT_EQ(Tree("2F").at("mutuser"), "text:Piet ");
}

// Opening already reports the missing species. On save the species is looked up by an empty name
// and fails again, but the save goes on: soort keeps its old code and the height and timestamp are
// stored.
TEST_F(SaveTest, ASpeciesNotInTheTableKeepsTheOldCodeAndTheRestIsStored) {
  install_.Project("update elem set soort = '99' where handle = '2F'");
  Call("BoomEigenschappen", "2F");
  ASSERT_EQ(ui_.Messages(), Strings{"GetSoort: soort '99' niet gevonden in tabel 'soort'"});
  Type("txtHoogte", "14");
  OK();
  EXPECT_EQ(ui_.log, (Strings{"hide: frmArvelon",
                              "message: SetSoort: soort '' niet gevonden in tabel 'soort'"}));
  const Row tree = Tree("2F");
  EXPECT_EQ(tree.at("soort"), "text:99");
  // A whole number reads back as integer and a fraction as real, as in the other height checks.
  EXPECT_EQ(tree.at("hoogte"), "integer:14");
  EXPECT_EQ(tree.at("mutdatum"), "text:2024-03-09 10:00:00");
}

TEST_F(SaveTest, AFreeTextSpeciesIsStoredAsTyped) {
  // Pointing bconfig's soort at the new column vsoort makes the dialog show and store free text in
  // txtSoort instead of a code.
  install_.Project(R"(
    alter table elem add column vsoort char(100);
    update elem set vsoort = 'Linde' where handle = '2F';
    update bconfig set soort = 'vsoort';)");
  Call("BoomEigenschappen", "2F");
  ASSERT_EQ(dialog().txtSoort.Text(), "Linde");
  Type("txtSoort", "  Prunus serrulata 'Kanzan' ");
  OK();
  EXPECT_EQ(ui_.Messages(), Strings{});
  // The text is stored trimmed at both ends, with its inner quotes kept.
  EXPECT_EQ(Tree("2F").at("vsoort"), "text:Prunus serrulata 'Kanzan'");
}

}  // namespace
}  // namespace arv::save::testing
