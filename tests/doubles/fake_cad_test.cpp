// The double must behave like the CAD program where the system relies on it,
// or the tests built on it prove nothing.
#include "tests/doubles/fake_cad.h"

#include <gtest/gtest.h>

#include "src/base/error.h"

namespace arv::doubles {
namespace {

TEST(FakeCad, SelectKeepsFilteredPreviousSelectionInItsOrder) {
  FakeCad cad;
  FakeDocument& doc = *cad.document;
  doc.AddInsert("2B", "BOOM", "Bomen");
  doc.AddEntity("2C", "LINE", "Bomen");
  doc.AddInsert("2D", "boom", "BOMEN");  // names match regardless of case
  doc.AddInsert("2E", "BOOM", "Other");
  doc.previous_selection = {"2D", "2E", "2C", "2B", "99"};

  auto set = doc.SelectionSets().Add("Previous");
  set->Select(3, {}, {}, {{2, "BOOM"}, {8, "Bomen"}});
  ASSERT_EQ(set->Count(), 2);
  EXPECT_EQ(set->Item(0)->Handle(), "2D");
  EXPECT_EQ(set->Item(1)->Handle(), "2B");

  EXPECT_THROW(doc.SelectionSets().Add("previous"), base::Error);
  set->Clear();
  set->Delete();
  EXPECT_TRUE(doc.SelectionSetNames().empty());
}

TEST(FakeCad, LayersEntitiesAndCommands) {
  FakeCad cad;
  FakeDocument& doc = *cad.document;
  doc.AddInsert("A1", "BOOM", "gr_present", {1, 2, 0});
  doc.AddEntity("A2", "LINE", "Bomen");

  EXPECT_EQ(doc.Layers().Add("GR_PRESENT")->Name(), "gr_present");  // existing layer kept
  EXPECT_THROW(doc.Layers().Item("nope"), base::Error);
  EXPECT_THROW(doc.HandleToObject("A2")->Name(), base::Error);  // not a block reference
  EXPECT_EQ(doc.HandleToObject("nope"), nullptr);

  auto copy = doc.InsertBlock({1, 2, 0}, "BOOM", 1, 1, 1, 0);
  copy->SetLayer("gr_present");
  EXPECT_THROW(doc.InsertBlock({}, "NOBLOCK", 1, 1, 1, 0), base::Error);
  doc.SendCommand("(VerwijderPreslayer \"gr_present\")\r");
  EXPECT_EQ(doc.entities.size(), 1u);
  EXPECT_THROW(doc.SendCommand("ERASE\r"), base::Error);

  cad.running = false;
  EXPECT_THROW(cad.GetObject("AutoCAD.Application"), base::Error);
}

}  // namespace
}  // namespace arv::doubles
