// The species of a tree: lookup both ways, the free-text convention, and the
// search dialog with its keys, focus rules and hand-back.
#include <gtest/gtest.h>

#include "tests/automation/server_fixture.h"

namespace arv::dialog {
namespace {

using fixtures::Strings;

// Each test starts with the properties dialog already open on tree 2F.
class SpeciesTest : public fixtures::ServerFixture {
 protected:
  SpeciesTest() { Call("BoomEigenschappen", "2F"); }
  FrmArvelon& dlg() { return server().frmArvelon(); }
  FrmSelect& sel() { return server().FrmSelect(); }
  // The descriptions listed; a CHAR column reads back padded, the list
  // keeps them as they come.
  Strings Listed() {
    Strings out;
    for (const auto& e : sel().LstResult.Entries()) out.push_back(base::Trim(e.text));
    return out;
  }
  // Reads a column of the current elem row through the test locale, trimmed; by default the
  // species id, which is "2" for Kanzan and "3" for Quercus robur.
  std::string Stored(const char* column = "soort") {
    return base::Trim(base::CStr(state().AdoElem->Recordset()->Value(column), *locale_));
  }
  host::EventRunner& user() { return server().Events(); }
};

// SetSoort maps a description to its id. An unknown description reports and keeps the stored id,
// and an unknown stored id shows as an empty text on load.
TEST_F(SpeciesTest, LookupBothWays) {
  EXPECT_EQ(dlg().txtSoort.Text(), "Prunus serrulata 'Kanzan'");
  dlg().SetSoort("Quercus robur");
  EXPECT_EQ(Stored(), "3");
  dlg().SetSoort("Prunus serrulata 'Kanzan'");
  EXPECT_EQ(Stored(), "2");
  EXPECT_TRUE(ui_.Dialogue().empty());

  dlg().SetSoort("Onbekend");
  EXPECT_EQ(ui_.Messages(), Strings{"SetSoort: soort 'Onbekend' niet gevonden in tabel 'soort'"});
  EXPECT_EQ(Stored(), "2");

  // The installation is changed directly and the log is cleared, so only the reload's message is
  // compared.
  install_.Project("update elem set soort = '77' where handle = '2F'");
  ui_.log.clear();
  Call("BoomEigenschappen", "2F");
  EXPECT_EQ(ui_.Messages(), Strings{"GetSoort: soort '77' niet gevonden in tabel 'soort'"});
  EXPECT_EQ(dlg().txtSoort.Text(), "");
}

using SpeciesFreeText = fixtures::ServerFixture;

// With bconfig.soort set to the column Vrijsoort, the description is kept in elem itself: it loads
// trimmed, can be typed freely, has no search button, and SetSoort writes the text back without a
// lookup or a message.
TEST_F(SpeciesFreeText, ATableNamedWithVHoldsTheDescriptionItself) {
  install_.Project(
      "update bconfig set soort = 'Vrijsoort'; alter table elem add column Vrijsoort char(60);"
      "update elem set Vrijsoort = ' Linde bij de kerk ' where handle = '2F'");
  Call("BoomEigenschappen", "2F");
  FrmArvelon& dlg = server().frmArvelon();
  EXPECT_EQ(dlg.txtSoort.Text(), "Linde bij de kerk");
  EXPECT_TRUE(dlg.txtSoort.Enabled());
  EXPECT_FALSE(dlg.cmdSoort.Visible());
  dlg.SetSoort("Eik");
  EXPECT_EQ(base::Trim(base::CStr(state().AdoElem->Recordset()->Value("Vrijsoort"), *locale_)),
            "Eik");
  EXPECT_TRUE(ui_.Dialogue().empty());
}

// The filter is a case-sensitive substring match: "Prunus" finds two entries and "prunus" none.
// Characters such as $, %, quote and _ are accepted without an error and match nothing here.
TEST_F(SpeciesTest, SearchListsWhatContainsTheTextCaseSensitively) {
  user().Click(dlg().cmdSoort);
  // The properties dialog hides while the search is open and shows again once the search closes.
  EXPECT_FALSE(dlg().Visible());
  EXPECT_TRUE(sel().Visible());
  EXPECT_TRUE(sel().Topmost());
  EXPECT_EQ(sel().TxtSearch.Text(), "");
  EXPECT_EQ(Listed(), (Strings{"Tilia cordata", "Prunus serrulata 'Kanzan'", "Quercus robur",
                               "Prunus avium"}));
  user().Type(sel().TxtSearch, "Prunus");
  EXPECT_EQ(Listed(), (Strings{"Prunus serrulata 'Kanzan'", "Prunus avium"}));
  user().Type(sel().TxtSearch, "prunus");
  EXPECT_TRUE(Listed().empty());
  user().Type(sel().TxtSearch, "'Kanzan'");
  EXPECT_EQ(Listed(), Strings{"Prunus serrulata 'Kanzan'"});
  for (const char* odd : {"$", "%", "\"", "a $ b", "_"}) {
    EXPECT_TRUE(user().Type(sel().TxtSearch, odd)) << odd;
    EXPECT_TRUE(Listed().empty()) << odd;
  }
  // An empty search lists all four again.
  user().Type(sel().TxtSearch, "");
  EXPECT_EQ(Listed().size(), 4u);
  EXPECT_TRUE(ui_.Dialogue().empty());
}

TEST_F(SpeciesTest, KeysClicksAndTheHandBack) {
  struct Case {
    const char* name;
    const char* search;
    int pick;            // -1: none
    const char* action;  // "ok", "enter", "escape", "dblclick", "cancel", "close", "list-enter"
    const char* soort;   // txtSoort afterwards
    bool closed;
  };
  const char* kanzan = "Prunus serrulata 'Kanzan'";
  // Every case starts from "Quercus robur", so a case that changes nothing expects that text. pick
  // is an index into the filtered list: with "Prunus" index 1 is Prunus avium. OK with several
  // matches and none picked keeps the old species.
  const Case cases[] = {
      {"enter takes the only match", "Kanzan", -1, "enter", kanzan, true},
      {"ok with several and none picked", "Prunus", -1, "ok", "Quercus robur", true},
      {"ok takes the picked one", "Prunus", 1, "ok", "Prunus avium", true},
      {"double click takes it", "", 0, "dblclick", "Tilia cordata", true},
      {"escape closes without a change", "Tilia", 0, "escape", "Quercus robur", true},
      {"cancel", "Tilia", 0, "cancel", "Quercus robur", true},
      {"the frame's close box is cancel", "Tilia", 0, "close", "Quercus robur", true},
      {"keys in the list do nothing", "Tilia", 0, "list-enter", "Quercus robur", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset makes a case that changes nothing distinguishable from one that picks.
    dlg().txtSoort.SetText("Quercus robur");
    user().Click(dlg().cmdSoort);
    user().Type(sel().TxtSearch, c.search);
    if (c.pick >= 0) user().Pick(sel().LstResult, c.pick);
    const std::string action = c.action;
    if (action == "ok") user().Click(sel().cmdOK);
    if (action == "cancel") user().Click(sel().cmdCancel);
    // Key codes 13 and 27 are Enter and Escape.
    if (action == "enter") user().Key(sel().TxtSearch, 13);
    if (action == "escape") user().Key(sel().TxtSearch, 27);
    if (action == "dblclick") user().DblClick(sel().LstResult);
    if (action == "close") user().Close(sel());
    if (action == "list-enter") {
      // The list takes no keys: pressing one there is refused.
      EXPECT_THROW(user().Key(sel().LstResult, 13), host::UsageError);
      EXPECT_THROW(user().Key(sel().LstResult, 27), host::UsageError);
    }
    EXPECT_EQ(dlg().txtSoort.Text(), c.soort);
    EXPECT_EQ(sel().Visible(), !c.closed);
    EXPECT_EQ(dlg().Visible(), c.closed);
    // A case that leaves the search open cancels it, so the next case starts again from the
    // properties dialog.
    if (!c.closed) user().Click(sel().cmdCancel);
  }
}

// The list shows the stored description untrimmed, while the hand-back to txtSoort trims it.
TEST_F(SpeciesTest, AChosenDescriptionArrivesTrimmed) {
  install_.Project("insert into soort values ('  Acer campestre  ', '9')");
  user().Click(dlg().cmdSoort);
  user().Type(sel().TxtSearch, "Acer");
  // Stops here when the filter finds anything other than exactly the one row, before List(0) is
  // read.
  ASSERT_EQ(sel().LstResult.ListCount(), 1);
  EXPECT_TRUE(sel().LstResult.List(0).starts_with("  Acer campestre "));  // listed untrimmed
  user().Key(sel().TxtSearch, 13);
  EXPECT_EQ(dlg().txtSoort.Text(), "Acer campestre");
}

}  // namespace
}  // namespace arv::dialog
