// An editing call on a real DXF drawing made by ezdxf: the map number comes
// from the file's name, the layers the start-up opens end up in the file,
// and the tree is picked from the previous selection the CAD side left.
#include <gtest/gtest.h>

#include "platform/dxf/dxf_cad.h"
#include "src/automation/server.h"
#include "tests/automation/installation.h"
#include "tests/doubles/fixed_process.h"
#include "tests/doubles/memory_settings.h"
#include "tests/doubles/scripted_ui.h"
#include "tests/platform/dxf/judge.h"
#include "tests/platform/odbc/adapters.h"

namespace arv::automation {
namespace {

TEST(CallOnADrawing, StartsUpPicksAndOpensTheLayersInTheFile) {
  fixtures::Installation install;
  // The map "zuid.dxf" of the installation, written in other letters.
  const std::filesystem::path path = install.Root() / "Zuid.DXF";
  const nlohmann::json made = dxf::testing::MakeDrawing(path, "R2018");
  const std::string tree = made["trees"][1].get<std::string>();
  const nlohmann::json before = dxf::testing::Dump(path);
  install.Project(
      "insert into elem (handle, kaart, volgnr, code, wijk, soort, conditie, gevaar, "
      "risico, cycle_length, cycle_unit, verplant) values ('" +
      tree + "', '8', 201, 150, 1, '1', 'Goed', 1, 1, 1, 1, 0)");

  dxf::DxfCad cad(path);
  cad.SetLoginName("jan");
  cad.SetPreviousSelection(
      {made["kept"][0].get<std::string>(), tree, made["trees"][2].get<std::string>()});
  std::vector<std::string> prompts;
  cad.SetPromptSink([&](std::string_view text) { prompts.emplace_back(text); });

  doubles::MemorySettings settings;
  doubles::ScriptedUi ui;
  doubles::FixedProcess process;
  process.program_folder = install.ProgramFolder();
  const auto records =
      test_support::MakeRecordSources(test_support::AdapterOfThisRun(), base::Locale::Dutch());
  Server server(ServerSeams{cad, settings, ui, process, *records, base::Locale::Dutch()});

  server.StartArvelon("BoomControleBeheer");
  EXPECT_TRUE(ui.Dialogue().empty()) << ui.Dialogue().front();
  EXPECT_EQ(process.ended, 0);
  EXPECT_EQ(server.State().Kaart, "8");
  EXPECT_EQ(server.State().SelHandle, tree);
  EXPECT_EQ(server.frmArvelon().Caption(), "Boom Controle");
  EXPECT_TRUE(server.frmArvelon().Visible());
  EXPECT_TRUE(prompts.empty());

  ASSERT_TRUE(cad.drawing().Changed());  // the presentation layer PRES is new
  cad.drawing().Save();
  const nlohmann::json seen = dxf::testing::Dump(path);
  EXPECT_EQ(seen["errors"], nlohmann::json::array());
  EXPECT_EQ(seen["fixes"], nlohmann::json::array());
  EXPECT_EQ(seen["raw"]["duplicates"], nlohmann::json::array());
  ASSERT_TRUE(seen["layers"].contains("PRES"));
  EXPECT_EQ(seen["layers"]["PRES"]["on"], true);
  EXPECT_EQ(seen["layers"]["PRES"]["locked"], false);
  EXPECT_EQ(seen["layers"]["PRES"]["frozen"], false);
  EXPECT_EQ(seen["layers"]["Bomen"]["on"], true);
  // Only the new layer record was added; everything else is as it was.
  for (const auto& [handle, described] : before["entities"].items()) {
    EXPECT_EQ(seen["entities"][handle], described) << handle;
  }
  EXPECT_EQ(seen["entities"].size(), before["entities"].size() + 1);
}

}  // namespace
}  // namespace arv::automation
