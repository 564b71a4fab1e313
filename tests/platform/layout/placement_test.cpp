/*
 * Checks how Placement turns a control's design in twips into pixels at 96 dpi for a given extra
 * room. Labels widen to fit their caption up to a neighbour or a frame edge. On a sizable form,
 * extra window room goes to lists and text boxes, and controls below them move down. The fixture
 * form is declared from kDesign and sized once per test.
 */
#include "platform/layout/placement.h"

#include <gtest/gtest.h>

namespace arv::layout {
namespace {

using K = host::ControlKind;

// At 96 dpi: 15 twips a pixel.
const Twips kScreen(96, 96);

// The twip values divide by 15 into pixels; for example, lblKort's 150, 600 and 255 give left 10,
// width 40 and height 17.
constexpr host::ControlSpec kDesign[] = {
    {"fraRij", K::kFrame, "", "", 0, 0, 3000, 900},
    {"lblKort", K::kLabel, "Kort", "fraRij", 150, 150, 600, 255},
    {"txtNaast", K::kTextBox, "", "fraRij", 1500, 150, 1200, 285},
    {"lblAlleen", K::kLabel, "Alleen op zijn rij", "fraRij", 150, 600, 600, 255},
    {"txtZoek", K::kTextBox, "", "", 150, 1050, 2400, 285},
    {"lstLijst", K::kListBox, "", "", 150, 1500, 2400, 1500},
    {"cmdOK", K::kButton, "OK", "", 150, 3150, 1200, 375},
};

class PlacementTest : public ::testing::Test {
 protected:
  PlacementTest() : form_("frmProef") {
    form_.Declare(kDesign);
    form_.SetSize(3150, 3750);
  }
  // Room defaults to none, so a control placed without room keeps its design.
  Pixels At(const char* name, Room room = {}) const {
    return Placement(form_, *form_.Find(name), kScreen, room);
  }
  host::Form form_;
};

TEST_F(PlacementTest, ALabelTakesTheRoomItsCaptionNeedsUpToItsNeighbourOrFrame) {
  struct Case {
    const char* label;
    int caption;
    int width;
  };
  // At caption 200, txtNaast's left of 1500 twips is 100 px, less 2 leaves 98, and less the
  // label's left of 10 gives 88. For lblAlleen, (3000 - 120) / 15 = 192 px, and less 10 gives 182.
  const Case cases[] = {
      {"lblKort", 0, 40},       // as designed
      {"lblKort", 30, 40},      // fits
      {"lblKort", 60, 61},      // one pixel more than the caption
      {"lblKort", 200, 88},     // up to two pixels before the text box beside it
      {"lblAlleen", 500, 182},  // up to 120 twips before the frame's edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.caption));
    const Pixels at = At(c.label, {c.caption, 0, 0});
    EXPECT_EQ(at.left, 10);
    EXPECT_EQ(at.width, c.width);
    EXPECT_EQ(at.height, 17);
  }
}

TEST_F(PlacementTest, ASizableWindowsExtraRoomGoesToListsAndTextBoxes) {
  // The list's 2400 by 1500 twips are 160 by 100 px, and cmdOK's top of 3150 twips is 210 px.
  const Room room{0, 30, 45};
  // A fixed dialog keeps the design whatever its window.
  EXPECT_EQ(At("lstLijst", room).width, 160);
  form_.SetBorderStyle(host::Form::Border::kSizable);
  const Pixels list = At("lstLijst", room);
  EXPECT_EQ(list.width, 160 + 30);
  EXPECT_EQ(list.height, 100 + 45);
  EXPECT_EQ(At("txtZoek", room).width, 160 + 30);
  EXPECT_EQ(At("txtZoek", room).top, 70) << "above the list";
  EXPECT_EQ(At("cmdOK", room).top, 210 + 45) << "below the list, moved down with it";
  EXPECT_EQ(At("cmdOK", room).width, 80);
  EXPECT_EQ(At("lstLijst", {0, -20, -20}).width, 160) << "never smaller than the design";
}

}  // namespace
}  // namespace arv::layout
