/*
 * Tests how VTAClass turns a start word into a sequence of ModeSteps calls, using RecordingSteps
 * as a fake that logs each call and returns preset results. Each test builds a startup::RunState
 * and hands it, with the fake, to a VTAClass. It then calls StartArvelon or RunMode and compares
 * the logged calls with an expected list made from kStart plus the steps for that branch. The
 * parameterised suite covers the three words that have their own branch and several near misses
 * that fall through to PopUpBoomColors. The other tests cover OnAcadLoad, a failure at each stage
 * and a repeated call.
 */
#include "src/automation/vta_class.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arv::automation {
namespace {

// Records the steps the dispatch takes; each step succeeds unless told.
class RecordingSteps : public ModeSteps {
 public:
  // Log of the steps in call order; a layer or caption argument is appended to the step name after
  // one space, so "UnlockLayer gr_bomen" records both.
  std::vector<std::string> calls;
  // Result StartUp returns; set false to see the dispatch stop before SetNow.
  bool start_up_ok = true;
  // Result PickBoom returns; set false to see nothing prepared or shown.
  bool pick_ok = true;
  // One flag shared by all three Prepare steps, so whichever branch runs can be made to fail.
  bool prepare_ok = true;

  bool ConnectAcad() override { return Note("ConnectAcad", true); }
  bool StartUp() override { return Note("StartUp", start_up_ok); }
  void ShutDown() override { Note("ShutDown", true); }
  void SetNow() override { Note("SetNow", true); }
  bool UnlockLayer(const std::string& layer) override { return Note("UnlockLayer " + layer, true); }
  bool PickBoom() override { return Note("PickBoom", pick_ok); }
  bool PrepareEigenschappen() override { return Note("PrepareEigenschappen", prepare_ok); }
  bool PrepareControle() override { return Note("PrepareControle", prepare_ok); }
  bool PrepareMaatregel() override { return Note("PrepareMaatregel", prepare_ok); }
  void SetArvelonCaption(const std::string& caption) override { Note("Caption " + caption, true); }
  void PopUpArvelon() override { Note("PopUpArvelon", true); }
  void PopUpBoomColors() override { Note("PopUpBoomColors", true); }

 private:
  // Appends the call and hands back the preset result, so each override logs and answers in one
  // expression.
  bool Note(std::string call, bool result) {
    calls.push_back(std::move(call));
    return result;
  }
};

using Calls = std::vector<std::string>;

// The calls every dispatched word except OnAcadLoad is expected to make first, in this order.
const Calls kStart = {"ConnectAcad", "StartUp", "SetNow"};

// Takes a by value so temporaries can be passed directly; for example, Concat(kStart,
// {"PopUpBoomColors"}) yields four entries.
Calls Concat(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct DispatchCase {
  const char* word;
  // Only what follows kStart, so each case lists just its own branch.
  Calls after_start;
};

class DispatchTest : public testing::TestWithParam<DispatchCase> {};

TEST_P(DispatchTest, EachWordReachesItsBranch) {
  startup::RunState state;
  // This layer name reappears as the argument of the first UnlockLayer in kPick.
  state.BoomLayer = "gr_bomen";
  RecordingSteps steps;
  VTAClass vta(state, steps);
  const base::Variant result = vta.StartArvelon(GetParam().word);
  // StartArvelon is expected to return an empty Variant and to leave the word in state.StartArg.
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_EQ(state.StartArg, GetParam().word);
  EXPECT_EQ(steps.calls, Concat(kStart, GetParam().after_start));
}

// Both layers are unlocked before PickBoom: the first comes from state.BoomLayer, the second is
// always "Bomen".
const Calls kPick = {"UnlockLayer gr_bomen", "UnlockLayer Bomen", "PickBoom"};

INSTANTIATE_TEST_SUITE_P(
    Words, DispatchTest,
    testing::Values(
        DispatchCase{
            "BoomEigenschappen",
            Concat(kPick, {"PrepareEigenschappen", "Caption Boom Eigenschappen", "PopUpArvelon"})},
        DispatchCase{"BoomControleBeheer",
                     Concat(kPick, {"PrepareControle", "Caption Boom Controle", "PopUpArvelon"})},
        DispatchCase{
            "MaatregelenToevoegen",
            Concat(kPick, {"PrepareMaatregel", "Caption Maatregel Toevoegen", "PopUpArvelon"})},
        DispatchCase{"AlleBomen", {"PopUpBoomColors"}}, DispatchCase{"", {"PopUpBoomColors"}},
        DispatchCase{"boomeigenschappen", {"PopUpBoomColors"}},  // case counts
        DispatchCase{"onacadload", {"PopUpBoomColors"}},
        DispatchCase{"BoomEigenschappen ", {"PopUpBoomColors"}}),
    [](const testing::TestParamInfo<DispatchCase>& param_info) {
      // The index prefix keeps names unique, because several words reduce to the same letters or
      // to none; for example, "" gives "4" and "BoomEigenschappen " gives "7BoomEigenschappen",
      // next to "0BoomEigenschappen".
      std::string name = std::to_string(param_info.index);
      for (char c : std::string(param_info.param.word)) {
        // Cast because std::isalnum needs a value representable as unsigned char; a negative char
        // would be out of its range.
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      }
      return name;
    });

// Only the exact spelling "OnAcadLoad" skips every step; the "onacadload" case above runs the full
// start and PopUpBoomColors.
TEST(Dispatch, OnAcadLoadOnlyStoresTheWord) {
  startup::RunState state;
  RecordingSteps steps;
  VTAClass vta(state, steps);
  vta.StartArvelon("OnAcadLoad");
  EXPECT_EQ(state.StartArg, "OnAcadLoad");
  EXPECT_TRUE(steps.calls.empty());
  EXPECT_TRUE(vta.RunMode("OnAcadLoad"));
}

// The three blocks share one RunState but each gets a fresh RecordingSteps, so StartArg set in the
// first block is still there in the later ones.
TEST(Dispatch, FailuresStopTheCallWhereTheyHappen) {
  startup::RunState state;
  {
    RecordingSteps steps;
    steps.start_up_ok = false;
    VTAClass vta(state, steps);
    state.StartArg = "BoomControleBeheer";
    EXPECT_FALSE(vta.RunMode("BoomControleBeheer"));
    // A failed StartUp is followed by ShutDown, and SetNow and the unlocks never run.
    EXPECT_EQ(steps.calls, (Calls{"ConnectAcad", "StartUp", "ShutDown"}));
  }
  {
    // The tree layers are switched on even when nothing could be picked.
    RecordingSteps steps;
    steps.pick_ok = false;
    VTAClass vta(state, steps);
    EXPECT_FALSE(vta.RunMode("BoomControleBeheer"));
    // BoomLayer is never set in this test, so the first unlock carries an empty layer name.
    EXPECT_EQ(steps.calls, Concat(kStart, {"UnlockLayer ", "UnlockLayer Bomen", "PickBoom"}));
  }
  {
    RecordingSteps steps;
    steps.prepare_ok = false;
    VTAClass vta(state, steps);
    EXPECT_FALSE(vta.RunMode("BoomControleBeheer"));
    // Only the last call is checked: a failed Prepare step is the final call, with no caption or
    // popup after it.
    EXPECT_EQ(steps.calls.back(), "PrepareControle");
  }
}

TEST(Dispatch, EveryCallRepeatsTheWholeStartUp) {
  startup::RunState state;
  RecordingSteps steps;
  VTAClass vta(state, steps);
  vta.StartArvelon("BoomEigenschappen");
  const std::size_t first = steps.calls.size();
  vta.StartArvelon("BoomEigenschappen");
  // `first` is the length after one full dispatch, so a second identical call must add exactly as
  // many entries, starting again with kStart.
  EXPECT_EQ(steps.calls.size(), 2 * first);
  EXPECT_EQ(Calls(steps.calls.begin() + first, steps.calls.begin() + first + 3), kStart);
}

}  // namespace
}  // namespace arv::automation
