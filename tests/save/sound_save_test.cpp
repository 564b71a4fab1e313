// What one OK guarantees beyond the checks: all or nothing, values refused
// before the first write, no lost fractions, no lost update.
#include <gtest/gtest.h>

#include "tests/save/save_fixture.h"

namespace arv::save::testing {
namespace {

using SoundSaveTest = SaveFixture;

// This message ends every save that finds its row changed since the dialog read it.
constexpr char kChangedMeanwhile[] =
    "De boom is intussen door een ander programma gewijzigd; er is niets opgeslagen. "
    "Open de boom opnieuw.";

class FailingSaveTest : public FailingSaveFixture {
 public:
  // A new inspection of tree 30 by Piet, ready for OK.
  void PrepareInspection() {
    // Yes is queued before the call because the question about the next inspection is asked while
    // the dialog opens.
    ui_.Answer(true);
    Call("BoomControleBeheer", "30");
    ASSERT_TRUE(dialog().Visible());
    Pick("cboConditie", 2);
    Pick("cboInspectieControleur", 1);
    Pick("cboInspectieOrganisatie", 0);
    Type("txtOorzaak", "Zwam in voet");
    // The height is changed as well, so that a complete save writes the element row and not only
    // the inspection row.
    Type("txtHoogte", "19,5");
    // The snapshot is taken after the dialog opened and before OK, so Changed in InspectionStored
    // shows only what OK did.
    tree_ = Tree("30");
  }
  // Stored all of it, once.
  void InspectionStored() {
    // Exactly two rows: the older one plus a single new one. A retry after a failed save must not
    // leave a second copy.
    EXPECT_EQ(Rows("select * from bomen where code = 102").size(), 2u);
    EXPECT_EQ(
        OneRow("select oorzaak from bomen where code = 102 and datum = '2024-03-09 10:00:00'"),
        (Row{{"oorzaak", "text:Zwam in voet"}}));
    const Row changed = Changed(tree_, Tree("30"));
    EXPECT_EQ(changed.at("hoogte"), "real:19.5");
    EXPECT_EQ(changed.at("conditie"), "text:Slecht");
    EXPECT_EQ(changed.at("laststatus"), "text:2024-03-09 10:00:00");
    EXPECT_EQ(changed.at("mutuser"), "text:Piet ");
  }

  void PrepareProperties() {
    Call("BoomEigenschappen", "2F");
    Type("txtLocatie", "Kerkplein");
  }
  void PropertiesStored() { EXPECT_EQ(Tree("2F").at("locatieoms"), "text:Kerkplein"); }

 private:
  Row tree_;
};

// A save whose write of one record source fails, after the writes before it.
struct FailedSaveCase {
  const char* name;
  // Member pointers let each case pick the preparation and the final check of its own mode.
  void (FailingSaveTest::*prepare)();
  const char* failing;  // the record source whose update fails
  const char* message;
  void (FailingSaveTest::*stored)();
};

void PrintTo(const FailedSaveCase& c, std::ostream* out) {
  *out << c.name;
}

class FailedSaveTest : public FailingSaveTest,
                       public ::testing::WithParamInterface<FailedSaveCase> {};

// Once OK sets off the armed failure, equal bytes prove a rollback, even of the writes made before
// the failing store. The message joins the mode's text and the database error with "\r\n".
TEST_P(FailedSaveTest, LeavesTheContainerAsItWasAndCanBeTriedAgain) {
  const FailedSaveCase& c = GetParam();
  (this->*c.prepare)();
  const std::string bytes = Bytes();
  const std::vector<std::string> entries = Entries();
  // Records::Update clears this name when it throws, so only the first OK fails.
  failing_->fail_update_of = c.failing;
  OK();
  EXPECT_EQ(ui_.log, (Strings{"hide: frmArvelon", std::string("message: ") + c.message,
                              "show: frmArvelon"}));
  EXPECT_TRUE(dialog().Visible());
  EXPECT_EQ(Bytes(), bytes);
  EXPECT_EQ(Entries(), entries);

  // The same entries are saved again, now without failing, and must be stored completely and only
  // once.
  OK();
  EXPECT_EQ(ui_.log, Strings{"hide: frmArvelon"});
  (this->*c.stored)();
}

INSTANTIATE_TEST_SUITE_P(
    Saves, FailedSaveTest,
    ::testing::Values(
        // The element is written before the inspection fails.
        FailedSaveCase{"Inspection", &FailingSaveTest::PrepareInspection, "AdoBomen",
                       "Opslaan van de boomcontrole is mislukt; er is niets opgeslagen.\r\n"
                       "disk I/O error",
                       &FailingSaveTest::InspectionStored},
        FailedSaveCase{"Properties", &FailingSaveTest::PrepareProperties, "AdoElem",
                       "Opslaan van de boomeigenschappen is mislukt; er is niets opgeslagen.\r\n"
                       "disk I/O error",
                       &FailingSaveTest::PropertiesStored}),
    [](const ::testing::TestParamInfo<FailedSaveCase>& param_info) {
      return std::string(param_info.param.name);
    });

// A logic_error thrown midway is not turned into a message: it leaves Click. The container is
// still left unchanged.
TEST_F(FailingSaveTest, AFaultOfTheProgramMidwayRollsBackAndIsNotHidden) {
  PrepareInspection();
  const std::string bytes = Bytes();
  failing_->fail_update_of = "AdoBomen";
  failing_->program_fault = true;
  EXPECT_THROW(server().Events().Click(dialog().cmdOK), std::logic_error);
  EXPECT_EQ(Bytes(), bytes);
  // Nothing holds the file: another program writes to it at once.
  install_.Project("update elem set locatieoms = 'Elders' where handle = '30'");
}

// Entries the database would not take: told before anything is written,
// and the dialog comes back as after a failed check.
struct RefusedCase {
  // text and message are std::string so that cases can be built from Repeat.
  const char* name;
  const char* mode;
  const char* tree;
  const char* box;
  std::string text;
  std::string message;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.name;
}

class RefusedTest : public SaveFixture, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTest, NothingIsWrittenAndTheDialogComesBack) {
  const RefusedCase& c = GetParam();
  Call(c.mode, c.tree);
  ASSERT_TRUE(dialog().Visible());
  // The picks and the measure text satisfy the checks of each mode, so the refused entry is the
  // only thing that can stop the save.
  if (std::string(c.mode) == "BoomControleBeheer") {
    Pick("cboUrgentie", 0);
    Pick("cboInspectieControleur", 0);
    Pick("cboInspectieOrganisatie", 0);
  } else if (std::string(c.mode) == "MaatregelenToevoegen") {
    Pick("cboMaatregelControleur", 0);
    Pick("cboMaatregelOrganisatie", 0);
    Type("txtMaatregel", "Snoeien");
  }
  Type(c.box, c.text);
  const std::vector<std::string> entries = Entries();
  const std::string bytes = Bytes();
  OK();
  EXPECT_EQ(ui_.log, (Strings{"hide: frmArvelon", "message: " + c.message, "show: frmArvelon"}));
  EXPECT_EQ(Entries(), entries);
  EXPECT_EQ(Bytes(), bytes);
}

// The result is empty when times is zero or below.
std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Lengths count characters, not bytes: 101 two-byte characters are reported as 101. In the height
// case only the number part of "123456 m" is quoted.
INSTANTIATE_TEST_SUITE_P(
    Entries, RefusedTest,
    ::testing::Values(
        RefusedCase{"NoDate", "BoomControleBeheer", "2F", "txtInspectieDatum", "32-1-2024 10:00:00",
                    "Inspectiedatum '32-1-2024 10:00:00' is geen geldige datum"},
        RefusedCase{"DateOutOfRange", "BoomControleBeheer", "2F", "txtInspectieDatum", "1-1-0099",
                    "Inspectiedatum '1-1-0099' is geen geldige datum"},
        RefusedCase{"EmptyDate", "BoomControleBeheer", "2F", "txtInspectieDatum", "  ",
                    "Inspectiedatum is niet ingevuld"},
        RefusedCase{"MeasureDate", "MaatregelenToevoegen", "30", "txtMaatregelDatum", "gisteren",
                    "Maatregeldatum 'gisteren' is geen geldige datum"},
        RefusedCase{"YearNoNumber", "BoomEigenschappen", "2F", "txtJaar", "abc",
                    "Jaar van aanleg 'abc' is geen getal"},
        RefusedCase{"YearOutOfRange", "BoomEigenschappen", "2F", "txtJaar", "20245",
                    "Jaar van aanleg '20245' valt buiten het bereik van -9999 tot en met 9999"},
        RefusedCase{"HeightOutOfRange", "BoomEigenschappen", "2F", "txtHoogte", "123456 m",
                    "Hoogte '123456' valt buiten het bereik van -9999,99 tot en met 9999,99"},
        RefusedCase{"PeriodOutOfRange", "BoomEigenschappen", "2F", "txtCycleLength", "12345",
                    "Controle periode '12345' valt buiten het bereik van -9999 tot en met 9999"},
        RefusedCase{"LocationTooLong", "BoomEigenschappen", "2F", "txtLocatie", Repeat("x", 101),
                    "Locatie is te lang: 101 tekens, er passen er 100 in"},
        RefusedCase{"CharactersNotBytes", "BoomEigenschappen", "2F", "txtLocatie",
                    Repeat("\xC3\xA9", 101), "Locatie is te lang: 101 tekens, er passen er 100 in"},
        RefusedCase{"TypedGirthTooLong", "BoomEigenschappen", "2F", "cboOmtrek", Repeat("1", 21),
                    "Omtrek is te lang: 21 tekens, er passen er 20 in"},
        RefusedCase{"CauseTooLong", "BoomControleBeheer", "2F", "txtOorzaak", Repeat("o", 101),
                    "Oorzaak is te lang: 101 tekens, er passen er 100 in"},
        RefusedCase{"DefectTooLong", "MaatregelenToevoegen", "30", "txtCwtxt1", Repeat("w", 101),
                    "Vruchtlichaam (wortelstelsel) is te lang: 101 tekens, er passen er 100 in"},
        RefusedCase{"TheMomentOfAnotherRow", "MaatregelenToevoegen", "30", "txtMaatregelDatum",
                    "8-3-2024 14:00:00",
                    "Deze boom heeft al een inspectie of maatregel op 8-3-2024 14:00:00; kies een "
                    "ander tijdstip."}),
    [](const ::testing::TestParamInfo<RefusedCase>& param_info) { return param_info.param.name; });

// Each case opens the dialog again and saves once. Text after a leading number is ignored, so " 7
// m" stores 7, and text without a number stores 0.
TEST_F(SoundSaveTest, NumberBoxesAreReadWithoutLosingFractions) {
  struct Case {
    const char* box;
    const char* text;  // nullptr: left as the dialog showed it
    const char* column;
    const char* stored;
  };
  const Case cases[] = {
      {"txtHoogte", nullptr, "hoogte", "real:12.5"},  // shown as 12,5
      {"txtHoogte", "13,75", "hoogte", "real:13.75"},
      {"txtHoogte", "14.25", "hoogte", "real:14.25"},  // a point is taken as well
      {"txtHoogte", "abc", "hoogte", "integer:0"},
      {"txtHoogte", " 7 m", "hoogte", "integer:7"},
      {"txtCycleLength", "abc", "cycle_length", "integer:0"},
      {"txtCycleLength", " 7 m", "cycle_length", "integer:7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " " + (c.text == nullptr ? "left alone" : c.text));
    Call("BoomEigenschappen", "2F");
    if (c.text != nullptr) Type(c.box, c.text);
    OK();
    EXPECT_EQ(ui_.Messages(), Strings{});
    EXPECT_EQ(Tree("2F").at(c.column), c.stored);
  }

  // More digits than the dialog shows stay as they were.
  install_.Project("update elem set hoogte = 0.1 + 0.2 where handle = '2F'");
  Call("BoomEigenschappen", "2F");
  ASSERT_EQ(dialog().txtHoogte.Text(), "0,3");
  OK();
  EXPECT_EQ(Tree("2F").at("hoogte"), "real:0.30000000000000004");
}

TEST_F(SoundSaveTest, AnEnglishLocaleReadsItsOwnDecimalPointAndDates) {
  // The locale is swapped before the call, so the dialog shows a point as the decimal separator
  // and dates in the English format. The database still receives the same stored text form.
  locale_ = &base::Locale::English();
  Call("BoomEigenschappen", "2F");
  ASSERT_EQ(dialog().txtHoogte.Text(), "12.5");
  OK();
  EXPECT_EQ(Tree("2F").at("hoogte"), "real:12.5");
  Call("BoomEigenschappen", "2F");
  Type("txtHoogte", "13.75");
  OK();
  EXPECT_EQ(Tree("2F").at("hoogte"), "real:13.75");

  Call("BoomControleBeheer", "2F");
  ASSERT_EQ(dialog().txtInspectieDatum.Text(), "3/9/2024 10:00:00 AM");
  Pick("cboUrgentie", 0);
  Pick("cboInspectieControleur", 0);
  Pick("cboInspectieOrganisatie", 0);
  OK();
  EXPECT_EQ(ui_.Messages(), Strings{});
  EXPECT_EQ(Tree("2F").at("laststatus"), "text:2024-03-09 10:00:00");
}

TEST_F(SoundSaveTest, TextsAsLongAsTheirColumnsAreStoredWhole) {
  // Each character is two bytes, so 100 of them fill the column exactly. The blanks around them
  // are trimmed away before the length counts.
  const std::string location = Repeat("\xC3\xA9", 100);
  Call("BoomEigenschappen", "2F");
  Type("txtLocatie", "  " + location + "  ");
  OK();
  EXPECT_EQ(ui_.Messages(), Strings{});
  EXPECT_EQ(Tree("2F").at("locatieoms"), "text:" + location);
}

TEST_F(SoundSaveTest, ATreeChangedMeanwhileIsNotOverwritten) {
  const Row tree = Tree("30");
  Call("BoomEigenschappen", "30");
  install_.Project("update elem set hoogte = 19 where handle = '30'");  // another program
  Type("txtHoogte", "20");
  Type("txtLocatie", "Parklaan 4");
  OK();
  // No show line follows: the dialog is not brought back. Only the other program's height is
  // different from the snapshot.
  EXPECT_EQ(ui_.log, (Strings{"hide: frmArvelon", std::string("message: ") + kChangedMeanwhile}));
  EXPECT_EQ(Changed(tree, Tree("30")), (Row{{"hoogte", "integer:19"}}));

  // Opened again, it saves.
  Call("BoomEigenschappen", "30");
  Type("txtHoogte", "20");
  OK();
  EXPECT_EQ(ui_.Messages(), Strings{});
  EXPECT_EQ(Tree("30").at("hoogte"), "integer:20");
}

TEST_F(SoundSaveTest, TodaysInspectionChangedMeanwhileIsNotOverwritten) {
  const Row tree = Tree("31");
  const std::string today =
      "select * from bomen where code = 103 and datum = '2024-03-09 08:30:00'";
  const Row inspection = OneRow(today);
  ui_.Answer(true);
  Call("BoomControleBeheer", "31");
  Type("txtCktxt1", "zwam");
  Type("txtCstxt7", "scheur");
  // The inspection row is changed after the dialog read it and before OK.
  install_.Project(
      "update bomen set oorzaak = 'Anders' where code = 103 and datum = '2024-03-09 08:30:00'");
  Type("txtOorzaak", "Holte in stam");
  Type("txtHoogte", "8");
  OK();
  EXPECT_EQ(ui_.Messages(), Strings{kChangedMeanwhile});
  EXPECT_FALSE(dialog().Visible());
  // The element row was stored first, and is back as it was.
  EXPECT_EQ(Tree("31"), tree);
  EXPECT_EQ(Changed(inspection, OneRow(today)), (Row{{"oorzaak", "text:Anders"}}));
}

TEST_F(SoundSaveTest, WhatAnotherProgramChangedInAFieldLeftAloneStays) {
  Call("BoomEigenschappen", "30");
  install_.Project("update elem set locatieoms = 'Parklaan 2' where handle = '30'");
  // The snapshot is taken after the other program's change, so both branches below compare against
  // the row as it then stood.
  const Row before = Tree("30");
  Type("txtHoogte", "20");
  OK();
  if (test_support::AdapterOfThisRun() == test_support::Adapter::kOdbc) {
    // Over ODBC the row has no id: the values read are how it is found, so
    // any change meanwhile is a conflict, and nothing is overwritten.
    EXPECT_EQ(ui_.Messages(), Strings{kChangedMeanwhile});
    EXPECT_EQ(Tree("30"), before);
    return;
  }
  EXPECT_EQ(ui_.Messages(), Strings{});
  const Row tree = Tree("30");
  EXPECT_EQ(tree.at("locatieoms"), "text:Parklaan 2");
  EXPECT_EQ(tree.at("hoogte"), "integer:20");
}

}  // namespace
}  // namespace arv::save::testing
