// One table of behaviours over the record-source seam, run on both
// adapters: the SQLite adapter and the ODBC adapter over the SQLite ODBC
// driver. Containers are made with plain SQL, the way another program would,
// and read back the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "src/base/error.h"
#include "src/base/variant.h"
#include "src/schema/sql_text.h"
#include "src/schema/tables.h"
#include "tests/platform/odbc/adapters.h"
#include "tests/platform/sqlite/fixture.h"

namespace arv::test_support {
namespace {

using base::DateTime;
using base::Variant;
using sqlite::testing::DbcText;
using sqlite::testing::DbfText;
using sqlite::testing::RawDb;

// Error texts are checked by a fragment, so the rest of an adapter's wording may differ.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Reads the whole file in binary, so comparing two reads catches any changed byte; a missing file
// reads as an empty string.
std::string Bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names each instantiation after its adapter, so a failure report shows which of the two it came
// from.
std::string AdapterName(const ::testing::TestParamInfo<Adapter>& adapter) {
  return Name(adapter.param);
}

// Each test starts from a new folder holding the free-table users file and the container, both
// written by RawDb rather than by an adapter: elem has row A1 with every column set and row A2
// with only kaart and volgnr, and bomen is empty. The members rely on their declared order, since
// file_'s initializer calls In, which needs folder_ already made.
class SeamTest : public ::testing::TestWithParam<Adapter> {
 protected:
  // The factory is built with the Dutch locale, and the tests expect text such as "13,5" to be
  // taken as 13.5. The files are written in the body, so elem_ is made only after they exist.
  SeamTest() : sources_(MakeRecordSources(GetParam(), base::Locale::Dutch())) {
    // Both RawDb connections in this body close when it ends, before any adapter opens the files.
    RawDb users(In("Klvdata/freetables.db"));
    users.Exec(
        "create table \"default\" (username char(24), bestand char(200));"
        "insert into \"default\" values ('jan', '/x/proj'), ('o''neil', '/y/proj');");
    RawDb db(file_);
    db.Exec(
        "create table elem (extra1 text, kaart char(10), handle char(16), volgnr numeric(10,0),"
        " hoogte numeric(6,2), laststatus datetime, cycle_unit smallint, wijk integer,"
        " bijzonderh memo, verplant logical, plantdatum date, score double, notes varchar(8));"
        "insert into elem values ('x', '7', 'A1', 12, 12.5, '2024-02-01 09:05:07', 3, 70000,"
        " 'lange tekst', 1, '2020-03-04', 2.5, 'abc');"
        "insert into elem values (NULL, '7', 'A2', 13, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
        " NULL, NULL);"
        "create table bomen (code numeric(10,0), datum datetime, type char(1),"
        " controleur char(40), urgentie smallint default 0, oorzaak char(10));");
    elem_ = Control("AdoElem");
  }

  // Every control made here points at the same container; the transaction test relies on such
  // controls sharing one transaction.
  std::unique_ptr<host::DataControl> Control(const char* name) {
    auto control = sources_->CreateDataControl(name);
    control->SetConnectionString(DbcText(file_));
    return control;
  }

  // The source is set and the query run in that order; the reference returned is to the record set
  // the control holds.
  host::RecordSet& Run(host::DataControl& control, const std::string& sql) {
    control.SetRecordSource(sql);
    control.Refresh();
    return *control.Recordset();
  }

  // A fresh raw connection per call, so each read sees the file as a separate program would, not
  // through either adapter.
  std::string Sql(const std::string& sql) { return RawDb(file_).Text(sql); }

  // A path in the test's folder as the system's text.
  std::string In(const std::string& name) const { return (folder_ / name).string(); }

  TempFolder folder_;
  // Declared after folder_ so that In can use it here.
  std::string file_ = In("proj/dbf/kolvani.dbc");
  std::unique_ptr<host::RecordSourceFactory> sources_;
  std::unique_ptr<host::DataControl> elem_;
};

TEST_P(SeamTest, RefreshGivesAnExactCountInResultOrder) {
  // Descending order puts A2 first; handle is char(16), so each value comes back padded with 14
  // blanks, and field names match in either case.
  host::RecordSet& rs = Run(*elem_, "select handle from elem order by handle desc");
  ASSERT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.Value("handle"), Variant("A2" + std::string(14, ' ')));
  rs.MoveNext();
  EXPECT_EQ(rs.Value("HANDLE"), Variant("A1" + std::string(14, ' ')));
  rs.MoveNext();
  EXPECT_TRUE(rs.IsEOF());
  EXPECT_EQ(rs.State(), host::kStateOpen);
  rs.Close();
  EXPECT_EQ(rs.State(), host::kStateClosed);

  // An empty result still gives an exact count of 0 and is at EOF at once.
  EXPECT_EQ(Run(*elem_, "select * from elem where handle = 'none'").RecordCount(), 0);
  EXPECT_TRUE(elem_->Recordset()->IsEOF());

  // The users table of the free-table folder, as the start-up reads it.
  auto users = sources_->CreateDataControl("AdoZoek");
  // The free-table text names the Klvdata folder; its table "default" is written unquoted in the
  // query, and the name with an apostrophe goes through schema::Quote.
  users->SetConnectionString(DbfText(In("Klvdata")));
  host::RecordSet& user =
      Run(*users, "select bestand from default where username = " + schema::Quote("o'neil"));
  ASSERT_EQ(user.RecordCount(), 1);
  EXPECT_EQ(user.Type("bestand"), host::kFieldChar);
  // bestand is char(200): 7 characters of path plus 193 blanks.
  EXPECT_EQ(user.Value("bestand"), Variant("/y/proj" + std::string(193, ' ')));
}

TEST_P(SeamTest, EveryColumnTypeWithItsPaddingAndNulls) {
  host::RecordSet& rs = Run(*elem_, "select * from elem order by handle");
  struct Case {
    const char* field;
    int type;
    Variant value;
  };
  // Declared types against the field kinds the seam reports: text and memo both come back as long
  // text, numeric as a double whatever its scale, and kaart char(10) as '7' with nine blanks.
  const Case cases[] = {
      {"kaart", host::kFieldChar, Variant("7         ")},
      {"volgnr", host::kFieldNumeric, Variant(12.0)},
      {"hoogte", host::kFieldNumeric, Variant(12.5)},
      {"laststatus", host::kFieldDbTimeStamp, Variant(DateTime::FromParts(2024, 2, 1, 9, 5, 7))},
      {"cycle_unit", host::kFieldSmallInt, Variant(std::int16_t{3})},
      {"wijk", host::kFieldInteger, Variant(std::int32_t{70000})},
      {"bijzonderh", host::kFieldLongVarChar, Variant("lange tekst")},
      {"extra1", host::kFieldLongVarChar, Variant("x")},
      {"verplant", host::kFieldBoolean, Variant(true)},
      {"plantdatum", host::kFieldDbDate, Variant(DateTime::FromParts(2020, 3, 4))},
      {"score", host::kFieldDouble, Variant(2.5)},
      {"notes", host::kFieldVarChar, Variant("abc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(rs.Type(c.field), c.type);
    EXPECT_EQ(rs.Value(c.field), c.value);
  }
  // Char and varchar report their width in characters; numeric(6,2) reports its precision, 6.
  EXPECT_EQ(rs.DefinedSize("kaart").characters, 10);
  EXPECT_EQ(rs.DefinedSize("notes").characters, 8);
  EXPECT_EQ(rs.DefinedSize("hoogte").precision, 6);
  // The second row, A2, was inserted with only kaart and volgnr set, so every other field must
  // read as NULL.
  rs.MoveNext();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    if (std::string_view(c.field) != "kaart" && std::string_view(c.field) != "volgnr") {
      EXPECT_TRUE(rs.Value(c.field).IsNull());
    }
  }
  // ttoc(laststatus,1) must give the 14-digit form: 2024-02-01 09:05:07 becomes "20240201090507";
  // count(*) comes back as a 32-bit integer.
  host::RecordSet& computed =
      Run(*elem_, "select count(*) as n, ttoc(laststatus,1) as t from elem where volgnr = 12");
  EXPECT_EQ(computed.Value("n"), Variant(std::int32_t{1}));
  EXPECT_EQ(computed.Value("t"), Variant("20240201090507"));
  // A table whose name has a '_' is told from one whose name has another
  // character there.
  RawDb(file_).Exec(
      "create table b_x (c char(4)); create table bax (c char(9)); insert into b_x values ('a');");
  // The two tables differ in width, 4 against 9, so a column lookup that treated '_' as any
  // character and took bax would show as 9 characters and a value padded to 9.
  host::RecordSet& underscore = Run(*elem_, "select * from b_x");
  EXPECT_EQ(underscore.DefinedSize("c").characters, 4);
  EXPECT_EQ(underscore.Value("c"), Variant("a   "));
}

TEST_P(SeamTest, AssignAndUpdateWriteOnlyTheChangedColumns) {
  host::RecordSet& rs = Run(*elem_, "select * from elem where handle = 'A1'");
  RawDb other(file_);
  // Another connection changes bijzonderh after the read; the update does not write that column,
  // so the other program's text survives in the result below.
  other.Exec("update elem set bijzonderh = 'van een ander' where handle = 'A1'");
  rs.Assign("hoogte", Variant("13,5"));  // as the Dutch dialog shows it
  // Read day first: 2-3-2024 is 2 March, stored as 2024-03-02.
  rs.Assign("laststatus", Variant("2-3-2024 10:11:12"));
  rs.Assign("cycle_unit", Variant("4"));
  rs.Assign("notes", Variant("O'Neil"));
  // plantdatum is a date column, so the time part is dropped and 2021-05-06 is stored.
  rs.Assign("plantdatum", Variant(DateTime::FromParts(2021, 5, 6, 7, 8, 9)));
  rs.Assign("wijk", Variant::Null());
  // The assigned text is converted at once, before Update.
  EXPECT_EQ(rs.Value("hoogte"), Variant(13.5));
  rs.Update();
  EXPECT_EQ(Sql("select hoogte || '|' || laststatus || '|' || cycle_unit || '|' || notes || '|' ||"
                " plantdatum || '|' || quote(wijk) || '|' || bijzonderh from elem"
                " where handle = 'A1'"),
            "13.5|2024-03-02 10:11:12|4|O'Neil|2021-05-06|NULL|van een ander");
  // What is stored is now what was read: a second change goes through, and
  // moving on stores it.
  rs.Assign("hoogte", Variant(14.0));
  // Moving off the row with an edit pending stores it; with one row read, the move lands on EOF.
  rs.MoveNext();
  EXPECT_TRUE(rs.IsEOF());
  // SQLite's NUMERIC affinity stores 14.0 as the integer 14, so the raw text is "14" while the
  // adapter reads back 14.0.
  EXPECT_EQ(Sql("select hoogte from elem where handle = 'A1'"), "14");
  auto zoek = Control("AdoZoek");
  EXPECT_EQ(Run(*zoek, "select hoogte from elem where handle = 'A1'").Value("hoogte"),
            Variant(14.0));
  // A column read as NULL is found unchanged as NULL.
  host::RecordSet& nulls = Run(*elem_, "select handle, hoogte from elem where handle = 'A2'");
  // A2's hoogte was NULL when read; the check that the row is unchanged must take that NULL as
  // equal to the stored NULL for this update to go through.
  nulls.Assign("hoogte", Variant("3"));
  nulls.Update();
  EXPECT_EQ(Sql("select hoogte from elem where handle = 'A2'"), "3");
  // Still two rows: neither Update inserted one.
  EXPECT_EQ(Sql("select count(*) from elem"), "2");
}

TEST_P(SeamTest, AddNewInsertsAndTheRowStaysCurrent) {
  auto bomen = Control("AdoBomen");
  // Selects bomen rows for code 12 at that moment; the table is empty, so none.
  const std::string query = schema::BomenAtQuery(Variant(12.0), "20240201090507");
  host::RecordSet& rs = Run(*bomen, query);
  EXPECT_EQ(rs.RecordCount(), 0);
  // AddNew counts the new row at once and starts it with every field NULL.
  rs.AddNew();
  EXPECT_EQ(rs.RecordCount(), 1);
  EXPECT_TRUE(rs.Value("controleur").IsNull());
  rs.Assign("code", Variant(12.0));
  rs.Assign("datum", Variant(DateTime::FromParts(2024, 2, 1, 9, 5, 7)));
  rs.Assign("type", Variant("C" + std::string(9, ' ')));  // padded as read elsewhere
  rs.Assign("controleur", Variant("O'Neil"));
  rs.Update();
  EXPECT_FALSE(rs.IsEOF());
  // After Update the row is read back: controleur char(40) comes padded, 6 characters plus 34
  // blanks.
  EXPECT_EQ(rs.Value("controleur"), Variant("O'Neil" + std::string(34, ' ')));
  // The table's default is what the row holds now, and a change finds it.
  EXPECT_EQ(rs.Value("urgentie"), Variant(std::int16_t{0}));
  // The second Update changes the row just inserted rather than adding another.
  rs.Assign("urgentie", Variant(std::int16_t{3}));
  rs.Update();
  // Concatenated: count 1, urgentie 3, type C, datum, controleur, giving "13C2024-02-01
  // 09:05:07O'Neil"; type shows only 'C' though ten characters were assigned.
  EXPECT_EQ(Sql("select count(*) || urgentie || type || datum || controleur from bomen"),
            "13C2024-02-01 09:05:07O'Neil");
  host::RecordSet& again = Run(*bomen, query);
  ASSERT_EQ(again.RecordCount(), 1);
  EXPECT_EQ(again.Value("urgentie"), Variant(std::int16_t{3}));
  // oorzaak was never assigned and has no default, so it stays NULL.
  EXPECT_TRUE(again.Value("oorzaak").IsNull());
}

TEST_P(SeamTest, AChangeBySomeoneElseIsNotOverwritten) {
  RawDb other(file_);
  // A copy of elem, from which each case restores the table.
  other.Exec("create table keep as select * from elem");
  struct Case {
    const char* change;
    // A column the update leaves alone: the SQLite adapter finds the row by
    // its rowid and stores; without a row id the values read are the row's
    // identity, so over ODBC that is a conflict too.
    bool elsewhere = false;
  };
  // The first three touch a column the update also writes, or remove the row; the last changes
  // only kaart.
  const Case cases[] = {
      {"update elem set hoogte = 99 where handle = 'A1'"},
      {"update elem set notes = NULL where handle = 'A1'"},
      {"delete from elem where handle = 'A1'"},
      {"update elem set kaart = '8' where handle = 'A1'", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    host::RecordSet& rs = Run(*elem_, "select * from elem where handle = 'A1'");
    other.Exec(c.change);
    // Taken after the other program's change, so the comparison below shows that the failed Update
    // itself wrote nothing.
    const std::string before = Bytes(file_);
    rs.Assign("hoogte", Variant(1.0));
    rs.Assign("notes", Variant("new"));
    if (c.elsewhere && GetParam() == Adapter::kSqlite) {
      rs.Update();
      // Over SQLite, kaart keeps the other program's '8' and the edit lands beside it: '8', 1 and
      // 'new' give "81new".
      EXPECT_EQ(Sql("select kaart || hoogte || notes from elem where handle = 'A1'"), "81new");
    } else {
      const std::string error = ErrorOf([&] { rs.Update(); });
      EXPECT_TRUE(Contains(error, "changed or deleted by another user")) << error;
      EXPECT_TRUE(Bytes(file_) == before);
      // The edit is gone; the record set goes on.
      EXPECT_EQ(rs.Value("notes"), Variant("abc"));
    }
    // Restores both rows for the next case.
    other.Exec("delete from elem; insert into elem select * from keep");
  }
}

TEST_P(SeamTest, ARejectedQueryNamesItselfAndLeavesNoRows) {
  // Opened before the failures; each rejected Refresh must leave it closed, as checked below.
  host::RecordSet& rs = Run(*elem_, "select * from elem");
  struct Case {
    std::string query;
    const char* expected;
  };
  const Case cases[] = {
      {"select nosuch from elem", "no such column"},
      {"select * from nosuch where kaart = '" + std::string(1000, 'x') + "'", "no such table"},
      {"delete from elem", "only a select"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.substr(0, 40));
    elem_->SetRecordSource(c.query);
    const std::string error = ErrorOf([&] { elem_->Refresh(); });
    EXPECT_TRUE(Contains(error, c.expected)) << error;
    // The message quotes the query's start after a double quote, yet stays under 1000 characters
    // although the second query is longer than that.
    EXPECT_TRUE(Contains(error, "\"" + c.query.substr(0, 30))) << error;
    EXPECT_LT(error.size(), 1000u);
    EXPECT_TRUE(Contains(ErrorOf([&] { rs.IsEOF(); }), "closed"));
  }
  // The rejected delete removed nothing.
  EXPECT_EQ(Sql("select count(*) from elem"), "2");
}

TEST_P(SeamTest, ARolledBackTransactionLeavesTheFileByteForByte) {
  auto bomen = Control("AdoBomen");
  auto zoek = Control("AdoZoek");
  // Taken once, before both rounds; the rollback round runs first, so the file must still match
  // the fixture's bytes.
  const std::string before = Bytes(file_);
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    // Begun on zoek, while the writes go through elem_ and bomen and the end comes from elem_ or
    // bomen: the test treats all controls on this container as one transaction.
    zoek->BeginTrans();
    host::RecordSet& e = Run(*elem_, "select * from elem where handle = 'A1'");
    e.Assign("hoogte", Variant(6.0));
    e.Update();
    host::RecordSet& b = Run(*bomen, "select * from bomen where code = 12");
    b.AddNew();
    b.Assign("code", Variant(12.0));
    b.Update();
    // The connection sees its own writes before the end.
    EXPECT_EQ(Run(*zoek, "select code from bomen").RecordCount(), 1);
    if (commit) {
      elem_->CommitTrans();
      // Outside the connection the commit shows: hoogte 6 and one bomen row, "6/1".
      EXPECT_EQ(Sql("select hoogte || '/' || (select count(*) from bomen) from elem"
                    " where handle = 'A1'"),
                "6/1");
    } else {
      bomen->RollbackTrans();
      EXPECT_TRUE(Bytes(file_) == before);
    }
  }
  zoek->BeginTrans();
  // A second begin while one is open is refused, and so is a commit with none open.
  EXPECT_TRUE(Contains(ErrorOf([&] { elem_->BeginTrans(); }), "already open"));
  zoek->RollbackTrans();
  EXPECT_TRUE(Contains(ErrorOf([&] { zoek->CommitTrans(); }), "No transaction"));
}

TEST_P(SeamTest, AMissingOrForeignContainerIsNeverCreated) {
  std::filesystem::create_directories(In("empty"));
  // A zero-byte file and a text file where a container is named: neither may be taken as or turned
  // into a database.
  std::ofstream(In("blank.dbc")).close();
  std::ofstream(In("text.dbc")) << "no database at all";
  struct Case {
    std::string text;
    std::string file;  // what must stay as it was
  };
  const Case cases[] = {
      {DbcText(In("nothere/dbf/kolvani.dbc")), In("nothere/dbf/kolvani.dbc")},
      {DbcText(In("missing.dbc")), In("missing.dbc")},
      {DbfText(In("empty")), In("empty/freetables.db")},
      {DbcText(In("blank.dbc")), In("blank.dbc")},
      {DbcText(In("text.dbc")), In("text.dbc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Recorded per case: a missing file must stay missing, a present one byte for byte the same.
    const bool existed = std::filesystem::exists(c.file);
    const std::string before = existed ? Bytes(c.file) : "";
    auto control = sources_->CreateDataControl("AdoZoek");
    control->SetConnectionString(c.text);
    control->SetRecordSource("select 1 as x");
    const std::string error = ErrorOf([&] { control->Refresh(); });
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(std::filesystem::exists(c.file), existed) << error;
    if (existed) {
      EXPECT_TRUE(Bytes(c.file) == before);
    }
  }
  // The parent folders of the first case's path must not have been made either.
  EXPECT_FALSE(std::filesystem::exists(In("nothere")));
}

// Every test runs once for each adapter in kAdapters.
INSTANTIATE_TEST_SUITE_P(BothAdapters, SeamTest,
                         ::testing::ValuesIn(kAdapters), AdapterName);

}  // namespace
}  // namespace arv::test_support
