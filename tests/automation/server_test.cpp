// The whole call on a real installation: start-up against SQLite files, the
// drawing in the CAD double, the scripted windowing.
#include "src/automation/server.h"

#include <gtest/gtest.h>

#include "src/base/error.h"
#include "tests/automation/server_fixture.h"

namespace arv::automation {
namespace {

using fixtures::Strings;

using ServerTest = fixtures::ServerFixture;

// The users database is deleted first, so any start-up step that reached it would fail. The test
// shows OnAcadLoad returns before attaching to the CAD program, opening a recordset or showing
// anything.
TEST_F(ServerTest, OnAcadLoadTouchesNeitherTheCadProgramNorTheDatabase) {
  std::filesystem::remove(install_.UsersDb());  // any database access would now fail
  server().StartArvelon("OnAcadLoad");
  EXPECT_EQ(state().StartArg, "OnAcadLoad");
  EXPECT_EQ(cad_.attachments, 0);
  EXPECT_EQ(state().AdoZoek->Recordset(), nullptr);
  EXPECT_TRUE(ui_.log.empty());
}

// Every value checked below traces back to the installation. bconfig gives soort and the felem
// range, init's layer_p gives PRES, and groep 150 leads through kenmerk '12' to Bomen/BOOM.
// "Noord.DWG", lower-cased, matches kaart path 'noord.dwg', giving map 7.
TEST_F(ServerTest, AnEditingCallStartsUpPicksAndReachesTheDialog) {
  doc().previous_selection = {"2F"};
  server().StartArvelon("BoomControleBeheer");
  EXPECT_TRUE(ui_.Dialogue().empty()) << ui_.Dialogue().front();
  EXPECT_EQ(process_.ended, 0);

  const startup::RunState& s = state();
  EXPECT_EQ(s.tNow, process_.now);
  EXPECT_EQ(s.SoortField, "soort");
  EXPECT_EQ(s.ElemFilter, "between(code,100,199)");
  EXPECT_EQ(s.PresLayer, "PRES");
  EXPECT_EQ(s.BoomLayer, "Bomen");
  EXPECT_EQ(s.BoomBlock, "BOOM");
  EXPECT_EQ(s.Kaart, "7");
  EXPECT_EQ(s.SelHandle, "2F");
  // All three data controls share this connection string, built from the users row's bestand plus
  // /dbf/kolvani.dbc.
  const std::string project =
      "Driver={Microsoft Visual FoxPro Driver};UID=;PWD=;SourceDB=" + install_.ProjectFolder() +
      "/dbf/kolvani.dbc;SourceType=DBC;Exclusive=No;BackgroundFetch=Yes;Collate=Machine;"
      "Null=Yes;Deleted=Yes;";
  EXPECT_EQ(s.AdoElem->ConnectionString(), project);
  EXPECT_EQ(s.AdoBomen->ConnectionString(), project);
  EXPECT_EQ(s.AdoZoek->ConnectionString(), project);
  ASSERT_NE(form("frmArvelon"), nullptr);
  EXPECT_EQ(form("frmArvelon")->Caption(), "Boom Controle");
  EXPECT_TRUE(form("frmArvelon")->Visible());
  EXPECT_TRUE(form("frmArvelon")->Topmost());
  // An editing call opens only the tree dialog; the colours dialog belongs to AlleBomen.
  EXPECT_EQ(form("frmBoomColors"), nullptr);

  // The presentation layer and the current layer are usable, the tree layer is
  // switched on and unlocked.
  ASSERT_NE(doc().FindLayer("PRES"), nullptr);
  EXPECT_TRUE(doc().FindLayer("PRES")->on);
  EXPECT_TRUE(doc().FindLayer("Bomen")->on);
  EXPECT_FALSE(doc().FindLayer("Bomen")->locked);
}

// Settings and the drawing name are read again on each call. ColorGezond becomes 9, "ZUID.dxf"
// matches 'zuid.dxf' for map 8, and the CAD side is attached once per call.
TEST_F(ServerTest, ASecondCallRepeatsTheWholeStartUp) {
  doc().previous_selection = {"2F"};
  server().StartArvelon("BoomEigenschappen");
  ASSERT_EQ(state().Kaart, "7");

  // Between the calls the user changed colours and opened another drawing.
  settings_.SaveSetting("AcadArvelon", "Settings", "ColorGezond", "9");
  doc().SetVariable("DWGNAME", "ZUID.dxf");
  server().StartArvelon("AlleBomen");
  EXPECT_EQ(state().colors.ColorGezond, 9);
  EXPECT_EQ(state().Kaart, "8");
  EXPECT_EQ(cad_.attachments, 2);
  ASSERT_NE(form("frmBoomColors"), nullptr);
  EXPECT_TRUE(form("frmBoomColors")->Visible());
}

// "acad16/vtx" is as long as "acad15/vta", so cutting eleven characters still leaves Root and the
// installation is found.
TEST_F(ServerTest, TheRootIsTheProgramFolderWithoutItsLastElevenCharacters) {
  // Only the length of the tail counts.
  process_.program_folder = (install_.Root() / "acad16" / "vtx").string();
  server().StartArvelon("AlleBomen");
  EXPECT_EQ(process_.ended, 0);
  EXPECT_EQ(state().Kaart, "7");
}

// Defaults first, then one value per kind of input. "7" is kept and "x" gives 0. "2.5" rounds half
// to even to 2, and "256.5" likewise to 256, which is kept. "-1", "99999" and "256.6", which
// rounds to 257, each fall back to the key's default of 1.
TEST_F(ServerTest, ColoursFromTheSettingsOrTheirDefaults) {
  server().StartArvelon("AlleBomen");
  const startup::StatusColors& c = state().colors;
  EXPECT_EQ((std::vector<int>{c.ColorNietGecontroleerd, c.ColorGezond, c.ColorZoSpoedigMogelijk,
                              c.ColorKorteTermijn, c.ColorKomendebeheerPeriode,
                              c.ColorNaderOnderzoek, c.ColorAccentueer}),
            (std::vector<int>{3, 5, 1, 1, 1, 1, 4}));

  settings_.SaveSetting("AcadArvelon", "Settings", "ColorNietGecontroleerd", "7");
  settings_.SaveSetting("AcadArvelon", "Settings", "ColorGezond", "x");
  settings_.SaveSetting("AcadArvelon", "Settings", "ColorAccentueer", "2.5");
  // No colour index: the key's default, not an overflow that ends the call.
  settings_.SaveSetting("AcadArvelon", "Settings", "ColorZoSpoedigMogelijk", "99999");
  settings_.SaveSetting("AcadArvelon", "Settings", "ColorKorteTermijn", "-1");
  settings_.SaveSetting("AcadArvelon", "Settings", "ColorKomendebeheerPeriode", "256.5");
  settings_.SaveSetting("AcadArvelon", "Settings", "ColorNaderOnderzoek", "256.6");
  server().StartArvelon("AlleBomen");
  EXPECT_EQ((std::vector<int>{c.ColorNietGecontroleerd, c.ColorGezond, c.ColorZoSpoedigMogelijk,
                              c.ColorKorteTermijn, c.ColorKomendebeheerPeriode,
                              c.ColorNaderOnderzoek, c.ColorAccentueer}),
            (std::vector<int>{7, 0, 1, 1, 256, 1, 2}));  // 2.5: half to even
}

// One failing start-up step, given as the SQL that breaks it and the exact messages expected. An
// empty SQL string leaves that store untouched.
struct FailureCase {
  const char* name;
  const char* users_sql;
  const char* project_sql;
  Strings messages;  // {} : filled by the test where it names a path
};

class StartUpFailureTest : public ServerTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(StartUpFailureTest, ShowsItsMessagesAndEndsTheProcess) {
  const FailureCase& c = GetParam();
  // An empty string leaves the users store unchanged; only cases that need it run SQL there.
  if (*c.users_sql != '\0') install_.Users(c.users_sql);
  if (*c.project_sql != '\0') install_.Project(c.project_sql);
  doc().previous_selection = {"2F"};
  server().StartArvelon("BoomEigenschappen");
  EXPECT_EQ(ui_.Messages(), c.messages);
  // Each failing step ends the process exactly once. No dialog is made and no tree is selected.
  EXPECT_EQ(process_.ended, 1);
  EXPECT_EQ(form("frmArvelon"), nullptr);
  EXPECT_TRUE(state().SelHandle.empty());
}

// Test names come from each case's name field. A blank or null value gives the same message as an
// empty one. The map lookup compares the whole path, so '/maps/noord.dwg' no longer matches. An
// empty bconfig reports two messages.
INSTANTIATE_TEST_SUITE_P(
    Steps, StartUpFailureTest,
    testing::Values(FailureCase{"NoUser",
                                "update \"default\" set username = 'piet'",
                                "",
                                {"gebruiker 'jan' niet gevonden in tabel 'default'"}},
                    FailureCase{"EmptyProjectFolder",
                                "update \"default\" set bestand = '   '",
                                "",
                                {"Pad naar projecten database is leeg in tabel 'default'"}},
                    FailureCase{"NullProjectFolder",
                                "update \"default\" set bestand = null",
                                "",
                                {"Pad naar projecten database is leeg in tabel 'default'"}},
                    FailureCase{
                        "EmptyBconfig",
                        "",
                        "delete from bconfig",
                        {"Geen data gevonden in bConfig.", "Geen boomconfiguratie gevonden"}},
                    FailureCase{"NoMap",
                                "",
                                "update kaart set path = '/maps/noord.dwg'",
                                {"geen kaarten gevonden voor 'noord.dwg'"}},
                    FailureCase{"EmptyMapNumber",
                                "",
                                "update kaart set nummer = ' '",
                                {"veld 'nummer' kaart is leeg in tabel 'kaart'"}},
                    FailureCase{"NullMapNumber",
                                "",
                                "update kaart set nummer = null",
                                {"veld 'nummer' kaart is leeg in tabel 'kaart'"}}),
    [](const testing::TestParamInfo<FailureCase>& param_info) { return param_info.param.name; });

// The message names the full container path: the project folder plus /dbf/kolvani.dbc.
TEST_F(ServerTest, AMissingContainerIsNamed) {
  std::filesystem::remove(install_.Container());
  server().StartArvelon("AlleBomen");
  EXPECT_EQ(ui_.Messages(),
            Strings{"Kan " + install_.ProjectFolder() + "/dbf/kolvani.dbc niet vinden."});
  EXPECT_EQ(process_.ended, 1);
}

// "/opt/vta" has eight characters, fewer than the eleven to cut, so no root is left; the single
// message names the folder.
TEST_F(ServerTest, AProgramFolderTooShortForARootEndsWithAMessage) {
  process_.program_folder = "/opt/vta";
  server().StartArvelon("AlleBomen");
  ASSERT_EQ(ui_.Messages().size(), 1u);
  EXPECT_NE(ui_.Messages()[0].find("/opt/vta"), std::string::npos);
  EXPECT_EQ(process_.ended, 1);
}

// The first call creates the colours dialog, and the second the tree dialog, a selection set and a
// highlight. The third fails at the map step. The log shows the message first, then each dialog
// hidden and unloaded. The selection is emptied, the highlight removed and any open recordset
// closed before the process ends.
TEST_F(ServerTest, ShutDownCleansUpBeforeTheEnd) {
  server().StartArvelon("AlleBomen");  // creates the colours dialog
  doc().previous_selection = {"2F"};
  server().StartArvelon("BoomEigenschappen");  // a selection set, open records, a highlight
  ASSERT_TRUE(doc().entities[0]->highlighted);
  ui_.log.clear();

  install_.Project("delete from kaart");
  server().StartArvelon("BoomEigenschappen");
  EXPECT_EQ(ui_.log, (Strings{"message: geen kaarten gevonden voor 'noord.dwg'", "hide: frmArvelon",
                              "hide: frmBoomColors", "hide: frmArvelon", "unload: frmArvelon",
                              "hide: frmBoomColors", "unload: frmBoomColors"}));
  EXPECT_FALSE(doc().entities[0]->highlighted);
  EXPECT_EQ(state().BoomSelset->Count(), 0);
  for (host::DataControl* source :
       {state().AdoElem.get(), state().AdoBomen.get(), state().AdoZoek.get()}) {
    if (source->Recordset() != nullptr) {
      EXPECT_EQ(source->Recordset()->State(), host::kStateClosed);
    }
  }
  EXPECT_EQ(process_.ended, 1);
}

TEST_F(ServerTest, ConfigurationGapsAreReportedAndDefaulted) {
  struct Case {
    const char* name;
    const char* sql;
    Strings messages;
    std::string soort, pres_layer, filter, tree_layer;
  };
  const Case cases[] = {
      {"no init row",
       "delete from init",
       {"Geen gegevens gevonden in init."},
       "soort",
       "gr_presentatie",
       "between(code,100,199)",
       "Bomen"},
      {"no layer_p key",
       "update init set msettings = 'mode=1'",
       {"Presentatielaag niet gevonden in init."},
       "soort",
       "gr_present",
       "between(code,100,199)",
       "Bomen"},
      {"empty soort",
       "update bconfig set soort = ''",
       {"veld 'soort' is leeg in tabel bConfig"},
       "",
       "PRES",
       "between(code,100,199)",
       "Bomen"},
      {"empty felem",
       "update bconfig set felem = ''",
       {"Database fout: Het veld felem in bconfig database is leeg"},
       "soort",
       "PRES",
       "",
       "gr_bomen"},
      {"felem without a range",
       "update bconfig set felem = 'code = 5'",
       {"Geen codebereik (code,laag,hoog) gevonden in het veld felem van bConfig."},
       "soort",
       "PRES",
       "code = 5",
       "gr_bomen"},
      {"no group in the range",
       "update groep set so_code = 500",
       {"Geen data gevonden in groep."},
       "soort",
       "PRES",
       "between(code,100,199)",
       "gr_bomen"},
      {"no feature",
       "delete from kenmerk where nummer = '12'",
       {"Geen data gevonden in kenmerk."},
       "soort",
       "PRES",
       "between(code,100,199)",
       "gr_bomen"},
  };
  // Each case gets a fresh installation so its SQL does not carry over. The same server is reused,
  // because each call repeats the start-up from the program folder set here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::Installation install;
    install.Project(c.sql);
    process_.program_folder = install.ProgramFolder();
    install.Users("update \"default\" set bestand = '" + install.ProjectFolder() + "'");
    ui_.log.clear();
    const std::size_t layers_before = doc().layers.size();
    server().StartArvelon("AlleBomen");
    EXPECT_EQ(ui_.Messages(), c.messages);
    EXPECT_EQ(process_.ended, 0);
    EXPECT_EQ(state().SoortField, c.soort);
    EXPECT_EQ(state().PresLayer, c.pres_layer);
    EXPECT_EQ(state().ElemFilter, c.filter);
    EXPECT_EQ(state().BoomLayer, c.tree_layer);
    // When the presentation layer falls back to gr_presentatie, the start-up adds no layer to the
    // drawing.
    if (c.pres_layer == "gr_presentatie") {
      EXPECT_EQ(doc().layers.size(), layers_before);
    }
  }
}

// The first query shows the map lookup is matched on the lower-cased path.
TEST_F(ServerTest, TheFeatureNumberIsQuotedByTheColumnsType) {
  server().StartArvelon("AlleBomen");
  EXPECT_EQ(state().AdoZoek->RecordSource(),
            "select nummer from kaart where lower(path) = 'noord.dwg'");

  // Text column: quoted.
  startup::Startup& steps = server().Steps();
  // GetBoomLayer is called straight through Steps so its query can be read after a schema change.
  // With char columns the feature number is quoted as '12'.
  EXPECT_EQ(steps.GetBoomLayer(), "Bomen");
  EXPECT_EQ(state().AdoZoek->RecordSource(),
            "select layer,blockname from kenmerk where nummer = '12'");

  // Numeric columns: a plain number.
  install_.Project(R"(
    drop table groep; create table groep (so_code integer, kenmerk integer);
    insert into groep values (150, 12);
    drop table kenmerk; create table kenmerk (nummer integer, layer char(30), blockname char(30));
    insert into kenmerk values (12, 'Bomen2', 'BOOM2');)");
  // After the tables are recreated with integer columns, the same step writes 12 unquoted and
  // reads the new layer and block.
  EXPECT_EQ(steps.GetBoomLayer(), "Bomen2");
  EXPECT_EQ(state().BoomBlock, "BOOM2");
  EXPECT_EQ(state().AdoZoek->RecordSource(),
            "select layer,blockname from kenmerk where nummer = 12");
}

// The login name, drawing name and feature number all contain apostrophes. Reaching map 9, layer
// Bomen and tree 2F shows each was doubled inside its SQL literal.
TEST_F(ServerTest, ValuesWithApostrophesStayInsideTheirLiterals) {
  doc().SetVariable("LoginName", "o'brien");
  doc().SetVariable("DWGNAME", "Noord'Oost.dxf");
  install_.Users("update \"default\" set username = 'o''brien'");
  install_.Project(R"(
    insert into kaart values ('9', 'noord''oost.dxf', '');
    update elem set kaart = '9' where handle = '2F';
    update groep set kenmerk = 'k''12' where kenmerk = '12';
    update kenmerk set nummer = 'k''12' where nummer = '12';)");
  doc().previous_selection = {"2F"};
  server().StartArvelon("BoomEigenschappen");
  EXPECT_TRUE(ui_.Dialogue().empty()) << ui_.Dialogue().front();
  EXPECT_EQ(state().Kaart, "9");
  EXPECT_EQ(state().BoomLayer, "Bomen");
  EXPECT_EQ(state().SelHandle, "2F");
}

// '30' here is a LINE, not a BOOM insert, so the selection holds no tree. The user gets a message
// and no dialog, and the process stays. The tree layer was already switched on by the start-up
// before the pick.
TEST_F(ServerTest, AnEditingCallWithoutATreePickedShowsNoDialog) {
  doc().AddEntity("30", "LINE", "Bomen");
  doc().previous_selection = {"30"};
  server().StartArvelon("MaatregelenToevoegen");
  EXPECT_EQ(ui_.Messages(), Strings{"Er zijn geen bomen gevonden in de selectieset."});
  EXPECT_EQ(form("frmArvelon"), nullptr);
  EXPECT_EQ(process_.ended, 0);
  EXPECT_TRUE(doc().FindLayer("Bomen")->on);
}

// Without a running CAD program the call throws base::Error to the caller instead of ending the
// process. StartArg is still recorded.
TEST_F(ServerTest, NoRunningCadProgramIsAnErrorOfTheCall) {
  cad_.running = false;
  EXPECT_THROW(server().StartArvelon("AlleBomen"), base::Error);
  EXPECT_EQ(state().StartArg, "AlleBomen");
  EXPECT_EQ(process_.ended, 0);
}

}  // namespace
}  // namespace arv::automation
