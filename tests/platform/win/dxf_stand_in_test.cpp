#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dxf/dxf_cad.h"
#include "platform/win/dispatch_cad.h"
#include "platform/win/windows_api.h"
#include "src/startup/startup.h"
#include "tests/doubles/fixed_process.h"
#include "tests/doubles/memory_settings.h"
#include "tests/doubles/scripted_ui.h"
#include "tests/platform/win/cad_apartment.h"

namespace arv::win {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A drawing with carriage returns and line feeds, as the CAD program writes
// it on Windows: a tree (BOOM on BOMEN, handle 20) and a line on the
// presentation layer (23).
const fs::path kSample = fs::path(ARV_DXF_SAMPLE);

// The presentation of one tree, as the system draws it, through automation
// against the DXF drawing served as the running CAD program; the drawing is
// then saved and read back.
TEST(DxfStandIn, APresentationThroughAutomationOnACrlfDrawing) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  const fs::path folder =
      fs::temp_directory_path() / ("arv-dxf-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(folder);
  const fs::path file = folder / "kaart.dxf";
  fs::copy_file(kSample, file, fs::copy_options::overwrite_existing);
  const std::string before = Bytes(file);
  ASSERT_NE(before.find("\r\n"), std::string::npos);

  std::string inserted;
  {
    auto cad = std::make_shared<dxf::DxfCad>(file);
    cad->SetPreviousSelection({"23", "20"});
    cad->SetLoginName("Jansen");
    {
      test_support::CadApartment apartment(cad);
      DispatchCad host;
      doubles::MemorySettings settings;
      doubles::ScriptedUi ui;
      doubles::FixedProcess process;
      startup::RunState state;
      startup::Startup steps(state,
                             startup::Seams{host, settings, ui, process, base::Locale::Dutch()});
      steps.ConnectAcad();
      host::CadDocument& document = *state.Acaddoc;
      EXPECT_EQ(document.GetVariable("LoginName"), base::Variant("Jansen"));
      EXPECT_EQ(document.GetVariable("CLAYER"), base::Variant("BOMEN"));

      state.BoomBlock = "BOOM";
      state.BoomLayer = "BOMEN";
      state.PresLayer = "gr_present";
      ASSERT_TRUE(steps.PickBoom());
      EXPECT_EQ(state.SelHandle, "20");
      EXPECT_TRUE(steps.OpenLayer("gr_present"));

      document.SendCommand("(VerwijderPreslayer \"gr_present\")\r");
      const auto tree = document.HandleToObject("20");
      ASSERT_NE(tree, nullptr);
      const auto copy =
          document.InsertBlock(tree->InsertionPoint(), tree->Name(), 1.0, 1.0, 1.0, 0);
      copy->SetLayer("gr_present");
      copy->SetColor(6);
      copy->Update();
      inserted = copy->Handle();
      EXPECT_EQ(document.HandleToObject("23"), nullptr);
    }
    cad->drawing().Save();
  }

  // Read back: the line is gone, the copy is there, and every line of the
  // file still ends in a carriage return and a line feed.
  const std::string after = Bytes(file);
  std::size_t bare = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] == '\n' && (i == 0 || after[i - 1] != '\r')) ++bare;
  }
  EXPECT_EQ(bare, 0u);
  dxf::DxfCad again(file);
  auto document = again.GetObject("AutoCAD.Application")->ActiveDocument();
  EXPECT_EQ(document->HandleToObject("23"), nullptr);
  const auto copy = document->HandleToObject(inserted);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "BOOM");
  EXPECT_EQ(copy->Layer(), "gr_present");
  EXPECT_EQ(copy->Color(), 6);
  EXPECT_EQ(copy->InsertionPoint(), (host::Point3{10.5, -3.25, 0}));
  const auto layer = document->Layers().Item("gr_present");
  EXPECT_TRUE(layer->LayerOn());
  EXPECT_FALSE(layer->Lock());

  fs::remove_all(folder);
  CoUninitialize();
}

}  // namespace
}  // namespace arv::win
