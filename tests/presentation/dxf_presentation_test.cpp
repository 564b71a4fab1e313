// "Akkoord" on a real DXF drawing made by ezdxf, judged by ezdxf after the
// save: one copy per tree at the symbol's x and y, z 0, scale 1, rotation 0
// (the second symbol is scaled and rotated), on the presentation layer in
// the colour of its status; earlier copies erased only when asked; the
// symbols and everything else untouched; a clean audit.
#include <gtest/gtest.h>

#include <set>

#include "platform/dxf/dxf_cad.h"
#include "platform/sqlite/record_sources.h"
#include "src/automation/server.h"
#include "tests/automation/installation.h"
#include "tests/doubles/fixed_process.h"
#include "tests/doubles/memory_settings.h"
#include "tests/doubles/scripted_ui.h"
#include "tests/platform/dxf/judge.h"

namespace arv::presentation {
namespace {

using nlohmann::json;

// "Vec3(1.5, -2.0, 0.0)" as its three numbers.
std::vector<double> Coordinates(const std::string& repr) {
  const std::size_t open = repr.find('(');
  std::vector<double> out;
  std::size_t at = open + 1;
  while (at < repr.size() && repr[at] != ')') {
    std::size_t used = 0;
    out.push_back(std::stod(repr.substr(at), &used));
    at += used;
    while (at < repr.size() && (repr[at] == ',' || repr[at] == ' ')) ++at;
  }
  return out;
}

struct Options {
  const char* name;
  bool empty_first;
  bool switch_off;
};

class DxfPresentationTest : public testing::TestWithParam<Options> {};

TEST_P(DxfPresentationTest, DrawsColouredCopiesAndLeavesTheRestAsItWas) {
  const Options& options = GetParam();
  fixtures::Installation install;
  const std::filesystem::path path = install.Root() / "Zuid.dxf";  // map 8
  const json made = dxf::testing::MakeDrawing(path, "R2018");
  const json before = dxf::testing::Dump(path);
  install.Project("update init set msettings = 'layer_p=gr_present'");
  const int urgencies[] = {2, 9, 0};  // colours 1 (default), 0 (no status), 3 (default)
  const int expected_colours[] = {1, 0, 3};
  for (int i = 0; i < 3; ++i) {
    install.Project("insert into elem (handle, kaart, volgnr, code, urgentie) values ('" +
                    made["trees"][i].get<std::string>() + "', '8', " + std::to_string(500 + i) +
                    ", 150, " + std::to_string(urgencies[i]) + ")");
  }

  dxf::DxfCad cad(path);
  cad.SetLoginName("jan");
  std::vector<std::string> prompts;
  cad.SetPromptSink([&](std::string_view text) { prompts.emplace_back(text); });
  doubles::MemorySettings settings;
  doubles::ScriptedUi ui;
  doubles::FixedProcess process;
  process.program_folder = install.ProgramFolder();
  sqlite::RecordSources records(base::Locale::Dutch());
  automation::Server server(
      automation::ServerSeams{cad, settings, ui, process, records, base::Locale::Dutch()});

  server.StartArvelon("DateProblemen");
  FrmBoomColors& form = server.frmBoomColors();
  if (options.empty_first) server.Events().Check(form.chkPresentatie, 1);
  if (options.switch_off) server.Events().Check(form.chkBoomLayer, 1);
  server.Events().Click(form.cmdOK);
  EXPECT_TRUE(ui.Dialogue().empty()) << ui.Dialogue().front();
  EXPECT_EQ(prompts, (std::vector<std::string>{"Klaar!\n"}));
  EXPECT_EQ(cad.Activations(), options.empty_first ? 1 : 0);
  cad.drawing().Save();

  const json seen = dxf::testing::Dump(path);
  EXPECT_EQ(seen["errors"], json::array());
  EXPECT_EQ(seen["fixes"], json::array());
  EXPECT_EQ(seen["raw"]["duplicates"], json::array());
  EXPECT_EQ(seen["raw"]["dangling"], json::array());
  EXPECT_EQ(seen["raw"]["undefined_layers"], json::array());
  EXPECT_EQ(seen["layers"]["Bomen"]["on"], !options.switch_off);
  EXPECT_EQ(seen["layers"]["gr_present"]["on"], true);

  // The new entities are the copies, one per tree.
  std::set<int> copied;
  for (const auto& [handle, entity] : seen["entities"].items()) {
    if (before["entities"].contains(handle)) continue;
    ASSERT_EQ(entity["_type"], "INSERT") << handle;
    EXPECT_EQ(entity["layer"], "'gr_present'") << handle;
    EXPECT_EQ(entity["name"], "'BOOM'") << handle;
    // An absent scale is 1, an absent rotation 0.
    for (const char* scale : {"xscale", "yscale", "zscale"}) {
      EXPECT_EQ(std::stod(entity.value(scale, std::string("1"))), 1.0) << handle << " " << scale;
    }
    EXPECT_EQ(std::stod(entity.value("rotation", std::string("0"))), 0.0) << handle;
    EXPECT_EQ(cad.Updates(handle), 1) << handle;
    const std::vector<double> at = Coordinates(entity["insert"].get<std::string>());
    ASSERT_EQ(at.size(), 3u) << entity["insert"];
    for (int i = 0; i < 3; ++i) {
      if (at[0] != made["points"][i][0].get<double>() ||
          at[1] != made["points"][i][1].get<double>())
        continue;
      EXPECT_TRUE(copied.insert(i).second) << "two copies of tree " << i;
      EXPECT_EQ(at[2], 0.0);
      EXPECT_EQ(entity["color"], std::to_string(expected_colours[i])) << "tree " << i;
    }
  }
  EXPECT_EQ(copied, (std::set<int>{0, 1, 2}));

  // The symbols, what lies on other layers and the paper space are as they
  // were; the earlier copies only when they were not to be erased.
  for (const auto& tree : made["trees"]) {
    EXPECT_EQ(seen["entities"][tree.get<std::string>()],
              before["entities"][tree.get<std::string>()]);
  }
  EXPECT_EQ(seen["entities"][made["paper"].get<std::string>()],
            before["entities"][made["paper"].get<std::string>()]);
  for (const auto& kept : made["kept"])
    EXPECT_TRUE(seen["entities"].contains(kept.get<std::string>()));
  for (const auto& present : made["present"]) {
    EXPECT_EQ(seen["entities"].contains(present.get<std::string>()), !options.empty_first)
        << present;
  }
  if (!options.empty_first) {
    for (const auto& [handle, entity] : before["entities"].items()) {
      EXPECT_EQ(seen["entities"][handle], entity) << handle;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Options, DxfPresentationTest,
                         testing::Values(Options{"CopiesAdded", false, false},
                                         Options{"LayerEmptiedAndTreesSwitchedOff", true, true}),
                         [](const testing::TestParamInfo<Options>& param_info) {
                           return param_info.param.name;
                         });

}  // namespace
}  // namespace arv::presentation
