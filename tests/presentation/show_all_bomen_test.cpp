// "Akkoord" on a real installation with the drawing in the CAD double: which
// trees each word draws, in which colour and how, the progress prompts, the
// layers before and after, the rows passed over and the runs that draw
// nothing.
#include <gtest/gtest.h>

#include "tests/presentation/presentation_fixture.h"

namespace arv::presentation {
namespace {

using fixtures::Copies;
using fixtures::Strings;

class ShowAllBomenTest : public fixtures::PresentationFixture {
 protected:
  // A row of elem; `values` for handle, kaart, volgnr, code, urgentie,
  // lastcontr, lastmaatr, cycle_length, cycle_unit.
  void Tree(const std::string& values) {
    install_.Project(
        "insert into elem (handle, kaart, volgnr, code, urgentie, lastcontr, lastmaatr, "
        "cycle_length, cycle_unit) values (" +
        values + ")");
  }
  // The user on the drawing of map 8, which has no trees yet.
  void OnMapEight() { doc().SetVariable("DWGNAME", "Zuid.dxf"); }
  // What the run after "Akkoord" told the user.
  Strings AkkoordMessages() {
    ui_.log.clear();
    Akkoord();
    return ui_.Messages();
  }
};

TEST_F(ShowAllBomenTest, DateProblemenColoursEachTreeByItsUrgency) {
  const std::pair<const char*, const char*> colours[] = {{"ColorNietGecontroleerd", "10"},
                                                         {"ColorGezond", "20"},
                                                         {"ColorZoSpoedigMogelijk", "30"},
                                                         {"ColorKorteTermijn", "40"},
                                                         {"ColorKomendebeheerPeriode", "50"},
                                                         {"ColorNaderOnderzoek", "60"},
                                                         {"ColorAccentueer", "70"}};
  for (const auto& [key, value] : colours)
    settings_.SaveSetting("AcadArvelon", "Settings", key, value);
  Tree("'40', '7', 106, 150, 9, null, null, 1, 1");
  Tree("'41', '7', 107, 150, null, null, null, 1, 1");  // no urgency: passed over
  Tree("'42', '7', 108, 150, 4, null, null, 1, 1");
  Tree("'43', '7', 109, 150, 5, null, null, 1, 1");
  for (const char* handle : {"40", "41", "43"}) Symbol(handle, {std::stod(handle), 1, 0});
  // A symbol of another block, scaled, rotated and lifted.
  doubles::FakeEntity& odd = doc().AddInsert("42", "EIK", "Bomen", {42, 1, 7.5});
  odd.scale = 2;
  odd.rotation = 45;
  // Two status rows at the tree's laststatus: two copies.
  install_.Project(
      "insert into bomen (code, datum, type) values (102, '2024-03-08 14:00:00', 'C')");

  Open("DateProblemen");
  EXPECT_EQ(AkkoordMessages(), Strings{});
  EXPECT_EQ(state().AdoZoek->RecordSource(),
            "select e.handle,e.code,e.urgentie from elem as e left join bomen as b on e.volgnr = "
            "b.code and e.laststatus = b.datum where  e.kaart='7' and between(e.code,100,199)");
  // 2F has no inspection at all and still comes with status 0.
  EXPECT_EQ(PresentationCopies(), (Copies{{"2F", 10},
                                          {"30", 30},
                                          {"30", 30},
                                          {"31", 20},
                                          {"32", 40},
                                          {"40", 0},
                                          {"42", 50},
                                          {"43", 60}}));
  for (const auto& copy : doc().inserted) {
    EXPECT_EQ(copy->block, "BOOM");
    EXPECT_EQ(copy->point.z, 0);
    EXPECT_EQ(copy->scale, 1);
    EXPECT_EQ(copy->rotation, 0);
    EXPECT_EQ(copy->updates, 1);
  }
  const auto at_odd = std::find_if(doc().inserted.begin(), doc().inserted.end(),
                                   [](const auto& e) { return e->point.x == 42; });
  ASSERT_NE(at_odd, doc().inserted.end());
  EXPECT_EQ((*at_odd)->point, (host::Point3{42, 1, 0}));
  // The symbols themselves keep their layer, colour and place.
  EXPECT_EQ(odd.layer, "Bomen");
  EXPECT_EQ(odd.color, 256);
  EXPECT_EQ(odd.point, (host::Point3{42, 1, 7.5}));
  EXPECT_EQ(doc().prompts, (Strings{"Klaar!\n"}));
}

struct WordCase {
  const char* word;
  Copies copies;
};

class AccentWordTest : public ShowAllBomenTest, public testing::WithParamInterface<WordCase> {};

TEST_P(AccentWordTest, DrawsItsTreesInTheAccentColour) {
  // Inspected and treated today, but without the rows in bomen.
  Tree("'44', '7', 110, 150, 1, '2024-03-09 07:00:00', '2024-03-09 07:00:00', 1, 1");
  Symbol("44", {44, 1, 0});
  Open(GetParam().word);
  EXPECT_EQ(AkkoordMessages(), Strings{});
  EXPECT_EQ(PresentationCopies(), GetParam().copies);
}

INSTANTIATE_TEST_SUITE_P(
    Words, AccentWordTest,
    testing::Values(WordCase{"AlleBomen", {{"2F", 4}, {"30", 4}, {"31", 4}, {"32", 4}, {"44", 4}}},
                    WordCase{"DateVandaagGeContr", {{"31", 4}}},
                    WordCase{"DateVandaagMaatregel", {{"32", 4}}}),
    [](const testing::TestParamInfo<WordCase>& param_info) { return param_info.param.word; });

struct PeriodCase {
  const char* word;
  Copies copies;
  Strings messages;
};

class PeriodWordTest : public ShowAllBomenTest, public testing::WithParamInterface<PeriodCase> {};

// The trees of map 7 are next due: 30 on 8 March 2025, 31 on 9 June 2024,
// 32 on 10 July 2023 (overdue); 2F was never inspected.
TEST_P(PeriodWordTest, DrawsTheTreesDueBeforeTheEndOfItsPeriod) {
  Tree("'45', '7', 111, 150, 1, '2024-02-01 00:00:00', null, 4, 3");  // due 1 June 2024 0:00
  Tree("'46', '7', 112, 150, 1, '2024-01-01 00:00:00', null, 1, 6");  // unit unknown
  Tree("'47', '7', 113, 150, 1, null, null, 1, 1");
  Tree("'48', '7', 114, 150, 1, '2020-01-01 00:00:00', null, 0, 1");
  Tree("'49', '7', 115, 150, 1, '2020-01-01 00:00:00', null, 40000, 1");  // no 16-bit length
  for (const char* handle : {"45", "46", "47", "48", "49"})
    Symbol(handle, {std::stod(handle), 1, 0});
  Open(GetParam().word);
  EXPECT_EQ(AkkoordMessages(), GetParam().messages);
  EXPECT_EQ(PresentationCopies(), GetParam().copies);
  EXPECT_EQ(doc().prompts, (Strings{"Klaar!\n"}));
}

const char kUnknownUnit[] = "Controle periode onbekend";

INSTANTIATE_TEST_SUITE_P(
    Words, PeriodWordTest,
    testing::Values(
        // A tree due at the very end of the period is not due in it.
        PeriodCase{"DateMei", {{"32", 4}, {"46", 4}}, {kUnknownUnit}},
        PeriodCase{"DateJuni", {{"31", 4}, {"32", 4}, {"45", 4}, {"46", 4}}, {kUnknownUnit}},
        PeriodCase{"DateVandaagGepland", {{"32", 4}, {"46", 4}}, {kUnknownUnit}},
        PeriodCase{
            "DateYear1", {{"30", 4}, {"31", 4}, {"32", 4}, {"45", 4}, {"46", 4}}, {kUnknownUnit}},
        // An unknown word is told, selects like a planning word and draws
        // nothing; the run still ends as usual.
        PeriodCase{"datemaart", {}, {"ShowAllBomen: onbekende mode 'datemaart'", kUnknownUnit}}),
    [](const testing::TestParamInfo<PeriodCase>& param_info) { return param_info.param.word; });

TEST_F(ShowAllBomenTest, TwentyFiveTreesGiveTwoDotsThenKlaar) {
  OnMapEight();
  for (int i = 0; i < 25; ++i) {
    const std::string handle = "A" + std::to_string(i);
    Tree("'" + handle + "', '8', " + std::to_string(400 + i) + ", 150, 1, null, null, 1, 1");
    Symbol(handle, {100.0 + i, 1, 0});
  }
  Open("AlleBomen");
  Akkoord();
  EXPECT_EQ(PresentationCopies().size(), 25u);
  EXPECT_EQ(doc().prompts, (Strings{".", ".", "Klaar!\n"}));
}

TEST_F(ShowAllBomenTest, RowsWithoutASymbolArePassedOverAndAFailingTreeCostsOnlyItsCopy) {
  OnMapEight();
  // Ten rows passed over before they count.
  Tree("'A*', '8', 301, 150, 1, null, null, 1, 1");
  Symbol("A*", {301, 1, 0});  // an object, but the handle has an asterisk
  Tree("null, '8', 302, 150, 1, null, null, 1, 1");
  for (int i = 0; i < 8; ++i) {  // no such objects
    Tree("'F" + std::to_string(i) + "', '8', " + std::to_string(303 + i) +
         ", 150, 1, null, null, 1, 1");
  }
  // Nine trees and a line: ten counted, one dot.
  Tree("'L1', '8', 320, 150, 1, null, null, 1, 1");
  doc().AddEntity("L1", "LINE", "Bomen");  // no block reference: counted, no copy
  for (int i = 0; i < 9; ++i) {
    const std::string handle = "B" + std::to_string(i);
    Tree("'" + handle + "', '8', " + std::to_string(330 + i) + ", 150, 1, null, null, 1, 1");
    Symbol(handle, {330.0 + i, 1, 0});
  }
  Open("AlleBomen");
  EXPECT_EQ(AkkoordMessages(), Strings{});
  EXPECT_EQ(PresentationCopies().size(), 9u);
  EXPECT_EQ(doc().prompts, (Strings{".", "Klaar!\n"}));

  // The configured block is gone from the drawing: no tree gets a copy, the
  // run goes on to its end.
  doc().blocks.erase("BOOM");
  doc().prompts.clear();
  Open("AlleBomen");
  EXPECT_EQ(AkkoordMessages(), Strings{});
  EXPECT_EQ(PresentationCopies().size(), 9u);
  EXPECT_EQ(doc().prompts, (Strings{".", "Klaar!\n"}));
}

struct LayerCase {
  const char* name;
  const char* tree_layer;   // the configured layer of the tree symbols
  const char* fixed_layer;  // how the drawing spells the layer "Bomen"
  bool switch_off;
  bool tree_layer_on;
  bool fixed_layer_on;
};

class TreeLayerTest : public ShowAllBomenTest, public testing::WithParamInterface<LayerCase> {};

TEST_P(TreeLayerTest, AreSwitchedOffAfterDrawingByTheirExactName) {
  const LayerCase& c = GetParam();
  install_.Project(std::string("update kenmerk set layer = '") + c.tree_layer + "'");
  doc().FindLayer("Bomen")->name = c.fixed_layer;
  doc().AddLayer("Boomlaag");
  Open("AlleBomen");
  // The user locked and hid the presentation layer while the dialog was open.
  doc().FindLayer("PRES")->locked = true;
  doc().FindLayer("PRES")->on = false;
  if (c.switch_off) Check(colours().chkBoomLayer, 1);
  Akkoord();
  EXPECT_EQ(PresentationCopies().size(), 4u);
  EXPECT_EQ(doc().FindLayer(c.tree_layer)->on, c.tree_layer_on);
  EXPECT_EQ(doc().FindLayer(c.fixed_layer)->on, c.fixed_layer_on);
  EXPECT_TRUE(doc().FindLayer("PRES")->on);
  EXPECT_FALSE(doc().FindLayer("PRES")->locked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeLayerTest,
    testing::Values(LayerCase{"BothOff", "Boomlaag", "Bomen", true, false, false},
                    LayerCase{"BomenInOtherLettersStaysOn", "Boomlaag", "bomen", true, false, true},
                    LayerCase{"TheTreeLayerIsBomen", "Bomen", "Bomen", true, false, false},
                    LayerCase{"UntickedAllStayOn", "Boomlaag", "Bomen", false, true, true}),
    [](const testing::TestParamInfo<LayerCase>& param_info) { return param_info.param.name; });

TEST_F(ShowAllBomenTest, TheTickedOptionEmptiesThePresentationLayerBeforeDrawing) {
  doc().AddInsert("99", "BOOM", "PRES", {10, 20, 0}).color = 1;  // an earlier copy of 2F
  Open("AlleBomen");
  Akkoord();
  EXPECT_TRUE(doc().commands.empty());
  EXPECT_EQ(PresentationCopies(), (Copies{{"2F", 1}, {"2F", 4}, {"30", 4}, {"31", 4}, {"32", 4}}));

  Open("AlleBomen");
  Check(colours().chkPresentatie, 1);
  Akkoord();
  EXPECT_EQ(doc().commands, (Strings{"(VerwijderPreslayer \"PRES\")\r"}));
  EXPECT_EQ(doc().activations, 1);
  EXPECT_EQ(PresentationCopies(), (Copies{{"2F", 4}, {"30", 4}, {"31", 4}, {"32", 4}}));
}

TEST_F(ShowAllBomenTest, ALayerNameCannotEndTheCommandsString) {
  install_.Project(R"(update init set msettings = 'layer_p=Pr"es\x')");
  Open("AlleBomen");
  Check(colours().chkPresentatie, 1);
  Akkoord();
  EXPECT_EQ(doc().commands, (Strings{R"((VerwijderPreslayer "Pr\"es\\x"))"
                                     "\r"}));

  // A line feed would end the command line early: refused, nothing sent.
  install_.Project("update init set msettings = 'layer_p=PR' || char(10) || 'x'");
  doc().commands.clear();
  ui_.log.clear();
  Open("AlleBomen");
  Akkoord();
  EXPECT_TRUE(doc().commands.empty());
  ASSERT_FALSE(ui_.log.empty());
  EXPECT_TRUE(ui_.log.back().starts_with("error: EmptyLayer: ")) << ui_.log.back();
}

struct NothingDrawnCase {
  const char* name;
  const char* project_sql;
  bool map_without_trees;
  const char* word;
  Strings messages;  // the last one compared up to its length
};

class NothingDrawnTest : public ShowAllBomenTest,
                         public testing::WithParamInterface<NothingDrawnCase> {};

TEST_P(NothingDrawnTest, TellsTheUserAndLeavesTheDrawingAlone) {
  const NothingDrawnCase& c = GetParam();
  if (*c.project_sql != '\0') install_.Project(c.project_sql);
  if (c.map_without_trees) OnMapEight();
  Open(c.word);
  Check(colours().chkPresentatie, 1);
  Check(colours().chkBoomLayer, 1);
  doc().FindLayer("PRES")->locked = true;
  doc().FindLayer("PRES")->on = false;
  const std::string query_before = state().AdoZoek->RecordSource();

  Strings messages = AkkoordMessages();
  ASSERT_EQ(messages.size(), c.messages.size()) << testing::PrintToString(messages);
  messages.back().resize(std::min(messages.back().size(), c.messages.back().size()));
  EXPECT_EQ(messages, c.messages);
  EXPECT_TRUE(doc().inserted.empty());
  EXPECT_TRUE(doc().prompts.empty());
  EXPECT_TRUE(doc().commands.empty());
  EXPECT_TRUE(doc().FindLayer("PRES")->locked);
  EXPECT_FALSE(doc().FindLayer("PRES")->on);
  EXPECT_TRUE(doc().FindLayer("Bomen")->on);
  if (std::string(c.name) == "EmptyElementFilter") {
    EXPECT_EQ(state().AdoZoek->RecordSource(), query_before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NothingDrawnTest,
    testing::Values(
        NothingDrawnCase{"EmptyElementFilter",
                         "update bconfig set felem = ''",
                         false,
                         "AlleBomen",
                         {"ShowAllBomen: er is geen elementfilter (veld felem in bconfig), er "
                          "worden geen bomen getekend."}},
        // "barcode" becomes "bare.code": the driver refuses the query.
        NothingDrawnCase{"DriverError",
                         "update bconfig set felem = 'between(code,100,199) and barcode = 1'",
                         false,
                         "DateProblemen",
                         {"ShowAllBomen: de selectie van de bomen is mislukt, er is niets "
                          "getekend.\r\n"}},
        NothingDrawnCase{"NoRows",
                         "",
                         true,
                         "AlleBomen",
                         {"Geen bomen gevonden die voldoen aan de gestelde selectie criteria"}},
        NothingDrawnCase{"UnknownWordWithoutRows",
                         "",
                         true,
                         "Onbekend",
                         {"ShowAllBomen: onbekende mode 'Onbekend'",
                          "Geen bomen gevonden die voldoen aan de gestelde selectie criteria"}}),
    [](const testing::TestParamInfo<NothingDrawnCase>& param_info) {
      return param_info.param.name;
    });

}  // namespace
}  // namespace arv::presentation
