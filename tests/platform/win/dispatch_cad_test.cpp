/*
 * Tests DispatchCad against a CAD program served from a CadApartment on its own thread, so every
 * call from the test thread is marshalled across apartments. Most tests call Attach, then drive
 * the document either directly or through the start-up's steps, and check the effects in the
 * FakeDocument behind the apartment. The last test checks BusyRetry's message filter: what it
 * answers for rejected calls and that it is registered and removed with the object's lifetime.
 */
#include "platform/win/dispatch_cad.h"

#include <gtest/gtest.h>

#include "src/base/error.h"
#include "src/startup/startup.h"
#include "tests/doubles/fixed_process.h"
#include "tests/doubles/memory_settings.h"
#include "tests/doubles/scripted_ui.h"
#include "tests/platform/win/cad_apartment.h"

namespace arv::win {
namespace {

class DispatchCadTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  // The document proxy is released while the apartment's thread still serves it; the apartment's
  // destructor then posts WM_QUIT and joins that thread, and only then is COM closed on the test
  // thread.
  void TearDown() override {
    document_.reset();
    apartment_.reset();
    CoUninitialize();
  }
  host::CadDocument& Attach() {
    // The apartment must exist before GetObject, because its constructor returns only once the
    // running CAD program is set up on its own thread.
    apartment_ = std::make_unique<test_support::CadApartment>();
    // The document is held in a member so the reference returned stays valid until TearDown.
    document_ = host_.GetObject("AutoCAD.Application")->ActiveDocument();
    return *document_;
  }
  doubles::FakeDocument& doc() { return apartment_->doc(); }

  // The start-up's steps over this CAD host, attached.
  struct Steps {
    // The constructor attaches at once through ConnectAcad, so Steps can be built only after
    // Attach has served a CAD program.
    explicit Steps(host::CadHost& cad)
        : steps(state, startup::Seams{cad, settings, ui, process, base::Locale::Dutch()}) {
      steps.ConnectAcad();
    }
    // These members are declared before `steps`, so they are constructed before the Seams that
    // refer to them.
    doubles::MemorySettings settings;
    doubles::ScriptedUi ui;
    doubles::FixedProcess process;
    startup::RunState state;
    startup::Startup steps;
  };

  DispatchCad host_;
  std::unique_ptr<test_support::CadApartment> apartment_;
  std::shared_ptr<host::CadDocument> document_;
};

// No Attach here, so no CAD program is running and GetObject must throw.
TEST_F(DispatchCadTest, NoRunningCadProgramIsTheCannotCreateObjectError) {
  try {
    host_.GetObject("AutoCAD.Application");
    FAIL() << "attached to nothing";
  } catch (const base::Error& error) {
    EXPECT_EQ(error.Number(), base::kCannotCreateObject);
  }
}

TEST_F(DispatchCadTest, DocumentVariablesCommandsAndPrompts) {
  host::CadDocument& document = Attach();
  doc().SetVariable("LoginName", "Jansen");
  doc().SetVariable("users3", "SELSETLEEG");
  EXPECT_EQ(document.GetVariable("LoginName"), base::Variant("Jansen"));
  // The variable was stored as "users3" and is read as "USERS3", so the lookup ignores case.
  EXPECT_EQ(document.GetVariable("USERS3"), base::Variant("SELSETLEEG"));
  // The test never set DWGNAME; this value comes from the FakeDocument.
  EXPECT_EQ(document.GetVariable("DWGNAME"), base::Variant("Drawing1.dxf"));
  // The CAD program's own error reaches the caller with its text.
  try {
    document.GetVariable("GEEN");
    FAIL() << "no error";
  } catch (const base::Error& error) {
    EXPECT_NE(std::string(error.what()).find("Error getting system variable GEEN"),
              std::string::npos)
        << error.what();
  }

  document.SendCommand("(VerwijderPreslayer \"gr_present\")\r");
  document.Prompt("Klaar met tekenen ë");
  document.Activate();
  EXPECT_EQ(doc().commands, std::vector<std::string>{"(VerwijderPreslayer \"gr_present\")\r"});
  EXPECT_EQ(doc().prompts, std::vector<std::string>{"Klaar met tekenen ë"});
  EXPECT_EQ(doc().activations, 1);
}

TEST_F(DispatchCadTest, LayersByNameAndIndexGetAndPut) {
  host::CadDocument& document = Attach();
  // The layer starts locked, frozen and off, the opposite of what the setters below apply.
  doc().AddLayer("Bomen") = {"Bomen", true, true, false};
  host::CadLayers& layers = document.Layers();
  const int before = layers.Count();

  // The upper-case lookup finds the layer, and Name still gives the case it was stored with.
  auto layer = layers.Item("BOMEN");
  EXPECT_EQ(layer->Name(), "Bomen");
  EXPECT_TRUE(layer->Lock());
  EXPECT_TRUE(layer->Freeze());
  EXPECT_FALSE(layer->LayerOn());
  layer->SetLock(false);
  layer->SetFreeze(false);
  layer->SetLayerOn(true);
  const doubles::FakeLayer& stored = *doc().FindLayer("Bomen");
  EXPECT_FALSE(stored.locked || stored.frozen || !stored.on);

  // Adding a name that already exists returns that layer and leaves the count unchanged.
  EXPECT_EQ(layers.Add("Bomen")->Name(), "Bomen");
  EXPECT_EQ(layers.Count(), before);
  EXPECT_EQ(layers.Add("gr_present")->Name(), "gr_present");
  EXPECT_EQ(layers.Count(), before + 1);
  // Indexes start at zero, so the new layer sits at index `before`, the old count.
  EXPECT_EQ(layers.Item(before)->Name(), "gr_present");
  EXPECT_THROW(layers.Item("Onbekend"), base::Error);

  // A CAD program that refuses to thaw: the error reaches the caller, and
  // the start-up's layer step passes over it.
  doc().freeze_refused = true;
  EXPECT_THROW(layer->SetFreeze(false), base::Error);
  Steps startup(host_);
  doc().AddLayer("Huidig") = {"Huidig", true, true, false};
  // OpenLayer still returns true when thawing is refused, and it still unlocks the layer and turns
  // it on.
  EXPECT_TRUE(startup.steps.OpenLayer("Huidig"));
  EXPECT_FALSE(doc().FindLayer("Huidig")->locked);
  EXPECT_TRUE(doc().FindLayer("Huidig")->on);
}

TEST_F(DispatchCadTest, PickingThroughTheSelectionSetsAndTheFilter) {
  Attach();
  doc().AddEntity("1A", "LINE", "Bomen");
  doc().AddInsert("1B", "STRUIK", "Bomen");
  doc().AddInsert("1C", "BOOM", "Bomen", {12.5, -3.25, 0});
  doc().previous_selection = {"1A", "1B", "1C"};

  Steps startup(host_);
  startup::RunState& state = startup.state;
  startup::Startup& steps = startup.steps;
  state.BoomBlock = "BOOM";
  state.BoomLayer = "Bomen";
  state.PresLayer = "gr_present";
  // Mode 3, block name (2) and layer (8) as the filter.
  ASSERT_TRUE(steps.PickBoom());
  // Of the three previously selected entities, only 1C is a BOOM insert on Bomen: 1A is a LINE and
  // 1B is a STRUIK insert.
  EXPECT_EQ(state.SelHandle, "1C");
  EXPECT_EQ(state.BoomSelset->Count(), 1);
  auto entity = state.BoomSelset->Item(0);
  EXPECT_TRUE(entity->IsBlockReference());
  EXPECT_EQ(entity->Name(), "BOOM");
  EXPECT_EQ(entity->InsertionPoint(), (host::Point3{12.5, -3.25, 0}));

  // Picking again replaces the set of that name.
  doc().previous_selection = {"1C"};
  ASSERT_TRUE(steps.PickBoom());
  EXPECT_EQ(doc().SelectionSetNames(), std::vector<std::string>{"Previous"});
  state.BoomSelset->Clear();
  EXPECT_EQ(state.BoomSelset->Count(), 0);
  // An empty log means neither pick showed the user anything.
  EXPECT_TRUE(startup.ui.log.empty());
}

TEST_F(DispatchCadTest, EntitiesByHandleAndInsertedBlocks) {
  host::CadDocument& document = Attach();
  doc().AddInsert("2F", "BOOM", "Bomen", {1, 2, 0});
  doc().AddEntity("30", "LINE", "Straat");
  doc().blocks.insert("BOOM");

  // A handle the drawing does not hold is no object, not an error.
  EXPECT_EQ(document.HandleToObject("FFFF"), nullptr);
  auto line = document.HandleToObject("30");
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->IsBlockReference());
  // A line is not a block reference, so asking it for an insertion point throws.
  EXPECT_THROW(line->InsertionPoint(), base::Error);

  auto tree = document.HandleToObject("2F");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->Handle(), "2F");
  tree->Highlight(true);
  // Entity 0 is 2F, the first entity added to the drawing.
  EXPECT_TRUE(doc().entities[0]->highlighted);
  tree->Highlight(false);
  EXPECT_FALSE(doc().entities[0]->highlighted);

  auto copy = document.InsertBlock(tree->InsertionPoint(), "BOOM", 1.0, 1.0, 1.0, 0);
  copy->SetLayer("gr_present");
  copy->SetColor(6);
  copy->Update();
  ASSERT_EQ(doc().inserted.size(), 1u);
  const doubles::FakeEntity& inserted = *doc().inserted[0];
  EXPECT_EQ(inserted.block, "BOOM");
  EXPECT_EQ(inserted.point, (host::Point3{1, 2, 0}));
  EXPECT_EQ(inserted.layer, "gr_present");
  EXPECT_EQ(inserted.color, 6);
  EXPECT_EQ(inserted.updates, 1);
  // The copy's getters read back, across the apartment, the values stored on the inserted entity.
  EXPECT_EQ(copy->Layer(), "gr_present");
  EXPECT_EQ(copy->Color(), 6);
  EXPECT_EQ(copy->Handle(), inserted.handle);
}

// Wine's COM does not act on a callee's "retry later", so the policy is
// judged as COM would consult it: the filter the apartment has registered.
TEST(BusyRetry, RetriesARejectedCallUntilPatienceRunsOut) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  {
    // Constructing the BusyRetry registers its filter, with a patience of 2000 ms.
    const BusyRetry retry(2000);
    IMessageFilter* filter = nullptr;
    // Registering null takes the current filter off and hands it out, which is how the test gets
    // at BusyRetry's filter.
    CoRegisterMessageFilter(nullptr, &filter);
    ASSERT_NE(filter, nullptr);
    struct Case {
      DWORD elapsed_ms;
      DWORD reject;
      DWORD expected;
    };
    // A "retry later" is retried after 100 ms while under 2000 ms have passed; at 2000 ms or more
    // it is cancelled (-1). A plain rejection is cancelled at once.
    const Case cases[] = {
        {0, SERVERCALL_RETRYLATER, 100},
        {1999, SERVERCALL_RETRYLATER, 100},
        {2000, SERVERCALL_RETRYLATER, static_cast<DWORD>(-1)},
        {0, SERVERCALL_REJECTED, static_cast<DWORD>(-1)},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(filter->RetryRejectedCall(nullptr, c.elapsed_ms, c.reject), c.expected)
          << c.elapsed_ms << " " << c.reject;
    }
    EXPECT_EQ(filter->HandleInComingCall(CALLTYPE_TOPLEVEL, nullptr, 0, nullptr),
              static_cast<DWORD>(SERVERCALL_ISHANDLED));
    // Put back for the BusyRetry to take off again.
    IMessageFilter* none = nullptr;
    // Putting the filter back lets the BusyRetry's destructor remove it, and the reference handed
    // out above is then released.
    CoRegisterMessageFilter(filter, &none);
    filter->Release();
  }
  // Gone with the BusyRetry.
  IMessageFilter* after = nullptr;
  // With the BusyRetry gone, no filter should remain, so the previous filter returned here is
  // null.
  CoRegisterMessageFilter(nullptr, &after);
  EXPECT_EQ(after, nullptr);
  CoUninitialize();
}

}  // namespace
}  // namespace arv::win
