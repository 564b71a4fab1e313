/*
 * Drives the tree picking and layer handling of Startup against fake CAD, settings, UI and process
 * doubles. The fixture connects to the fake CAD, then sets the block, tree layer and presentation
 * layer names that picking compares entities against. PickBoom is expected to take the first
 * qualifying insert of the previous selection, store its handle in SelHandle and keep one
 * selection set named "Previous". Otherwise it clears SelHandle and shows kNoTrees. Cases that
 * need other names build their own doubles and Startup.
 */
#include <gtest/gtest.h>

#include "src/startup/startup.h"
#include "tests/doubles/fake_cad.h"
#include "tests/doubles/fixed_process.h"
#include "tests/doubles/memory_settings.h"
#include "tests/doubles/scripted_ui.h"

namespace arv::startup {
namespace {

// The only message PickBoom shows when no entity of the selection qualifies.
constexpr char kNoTrees[] = "Er zijn geen bomen gevonden in de selectieset.";

class PickingTest : public testing::Test {
 protected:
  PickingTest() : startup_(state_, Seams{cad_, settings_, ui_, process_, base::Locale::Dutch()}) {
    startup_.ConnectAcad();
    state_.BoomBlock = "BOOM";
    state_.BoomLayer = "Bomen";
    state_.PresLayer = "gr_present";
  }
  doubles::FakeDocument& doc() { return *cad_.document; }

  // Declared before state_ and startup_, so they are constructed before the Startup that is given
  // them in the constructor.
  doubles::FakeCad cad_;
  doubles::MemorySettings settings_;
  doubles::ScriptedUi ui_;
  doubles::FixedProcess process_;
  RunState state_;
  Startup startup_;
};

TEST_F(PickingTest, TakesTheFirstTreeOfThePreviousSelection) {
  doc().AddEntity("1A", "LINE", "Bomen");
  doc().AddInsert("1B", "BOOM", "Bomen");
  doc().AddInsert("1C", "BOOM", "Bomen");
  // 1A is a line, so in selection order the first BOOM insert is 1C, even though 1B was added to
  // the drawing first.
  doc().previous_selection = {"1A", "1C", "1B"};
  EXPECT_TRUE(startup_.PickBoom());
  EXPECT_EQ(state_.SelHandle, "1C");
  EXPECT_TRUE(ui_.log.empty());
  ASSERT_TRUE(state_.BoomSelset);
  EXPECT_EQ(state_.BoomSelset->Name(), "Previous");

  // A second pick replaces the set "Previous" rather than adding one.
  doc().previous_selection = {"1B"};
  EXPECT_TRUE(startup_.PickBoom());
  EXPECT_EQ(state_.SelHandle, "1B");
  EXPECT_EQ(doc().SelectionSetNames(), std::vector<std::string>{"Previous"});
}

TEST_F(PickingTest, NothingQualifies) {
  struct Case {
    const char* name;
    const char* block;
    const char* layer;
    const char* pres_layer;
  };
  // Matching is case-sensitive for the block name, the layer must be the tree layer, and a
  // presentation layer equal to the tree layer but for case leaves nothing to pick.
  const Case cases[] = {
      {"only a line", nullptr, "Bomen", "gr_present"},
      {"block name in other case", "boom", "Bomen", "gr_present"},
      {"presentation layer equals tree layer but for case", "BOOM", "Bomen", "BOMEN"},
      {"tree on another layer", "BOOM", "Elders", "gr_present"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doubles::FakeCad cad;
    doubles::ScriptedUi ui;
    RunState state;
    // Fresh CAD, UI and state per case, so no selection set or message carries over; only the
    // settings and process doubles are shared.
    Startup startup(state, Seams{cad, settings_, ui, process_, base::Locale::Dutch()});
    startup.ConnectAcad();
    state.BoomBlock = "BOOM";
    state.BoomLayer = "Bomen";
    state.PresLayer = c.pres_layer;
    if (c.block == nullptr) {
      cad.document->AddEntity("2A", "LINE", c.layer);
    } else {
      cad.document->AddInsert("2A", c.block, c.layer);
    }
    cad.document->previous_selection = {"2A"};
    // A stale handle from an earlier pick must be cleared when picking fails.
    state.SelHandle = "old";
    EXPECT_FALSE(startup.PickBoom());
    EXPECT_EQ(state.SelHandle, "");
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{kNoTrees});
  }
}

TEST_F(PickingTest, AnEmptySelectionReportedByTheCadSide) {
  doc().AddInsert("1B", "BOOM", "Bomen");
  doc().previous_selection = {"1B"};
  // With users3 set to this word, PickBoom fails although 1B qualifies: the UI first shows
  // "users3", then kNoTrees, and no selection set is kept.
  doc().SetVariable("users3", "SELSETLEEG");
  EXPECT_FALSE(startup_.PickBoom());
  EXPECT_EQ(ui_.Messages(), (std::vector<std::string>{"users3", kNoTrees}));
  EXPECT_FALSE(state_.BoomSelset);
}

TEST_F(PickingTest, OpenLayerCreatesUnlocksThawsAndSwitchesOn) {
  doubles::FakeLayer& current = doc().AddLayer("Huidig");
  // The layer starts locked, frozen and switched off.
  current = {"Huidig", true, true, false};
  doc().freeze_refused = true;  // thawing the current layer is refused and passed over
  // A refused thaw does not make OpenLayer fail; the unlock and the switch-on still take effect.
  EXPECT_TRUE(startup_.OpenLayer("Huidig"));
  EXPECT_FALSE(current.locked);
  EXPECT_TRUE(current.on);

  doc().freeze_refused = false;
  // A layer that does not exist yet is created and comes out unlocked, thawed and on.
  EXPECT_TRUE(startup_.OpenLayer("gr_present"));
  const doubles::FakeLayer* created = doc().FindLayer("gr_present");
  ASSERT_NE(created, nullptr);
  EXPECT_FALSE(created->locked || created->frozen || !created->on);
}

TEST_F(PickingTest, UnlockLayerMatchesTheExactName) {
  doc().AddLayer("BOMEN") = {"BOMEN", true, false, false};
  // "Bomen" does not touch the layer BOMEN, which stays locked and off, yet UnlockLayer still
  // returns true.
  EXPECT_TRUE(startup_.UnlockLayer("Bomen"));
  EXPECT_TRUE(doc().FindLayer("BOMEN")->locked);
  EXPECT_FALSE(doc().FindLayer("BOMEN")->on);

  doc().AddLayer("gr_bomen") = {"gr_bomen", true, true, false};
  EXPECT_TRUE(startup_.UnlockLayer("gr_bomen"));
  const doubles::FakeLayer& layer = *doc().FindLayer("gr_bomen");
  EXPECT_FALSE(layer.locked);
  // Besides unlocking, UnlockLayer switches the layer on.
  EXPECT_TRUE(layer.on);
  EXPECT_TRUE(layer.frozen);  // a frozen layer stays frozen
}

}  // namespace
}  // namespace arv::startup
