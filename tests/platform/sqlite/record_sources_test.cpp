/*
 * Exercises record sources, and the record sets they return, on both the SQLite and the ODBC
 * adapter, against databases a plain SQLite connection made or changes. The fixture writes a users
 * table under Klvdata and a plain project database with its own column order and no indexes. It
 * makes a second project database with CreateDatabase and opens an AdoZoek control on the plain
 * one. Tests query through Run, then read, assign, update, add and move through rows. They check
 * values, types, errors for wrong use, waits on a busy file and which columns may be written.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/sqlite/connection.h"
#include "platform/sqlite/create.h"
#include "platform/sqlite/record_set.h"
#include "platform/sqlite/record_sources.h"
#include "src/base/error.h"
#include "src/schema/sql_text.h"
#include "src/schema/tables.h"
#include "tests/platform/odbc/adapters.h"
#include "tests/platform/sqlite/fixture.h"

namespace arv::sqlite {
namespace {

using base::DateTime;
using base::Variant;
using testing::DbcText;
using testing::DbfText;
using testing::ErrorOf;
using testing::RawDb;
using testing::TempFolder;

// True when part occurs anywhere in text; an empty part always matches.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Concatenates part times times; zero or fewer gives an empty string.
std::string Repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

using test_support::Adapter;

// On both adapters: the SQLite adapter, and the ODBC adapter over the SQLite
// ODBC driver.
class RecordSourcesTest : public ::testing::TestWithParam<Adapter> {
 protected:
  // Sources are made per adapter under the Dutch locale, and every database is written before any
  // control opens one.
  RecordSourcesTest()
      : sources_(test_support::MakeRecordSources(GetParam(), base::Locale::Dutch())) {
    // The second name holds a quote and trailing blanks, so a lookup must escape the quote and
    // still match past the blanks.
    RawDb users(folder_ / "Klvdata/freetables.db");
    users.Exec(
        "create table \"default\" (id integer, username char(24), extra varchar(10), bestand "
        "char(200));"
        "insert into \"default\" values (1, 'jan', NULL, '/x/proj');"
        "insert into \"default\" values (2, 'o''neil  ', 'e', '/y/proj');");
    // Made as another program would: its own column order, columns the
    // system does not know, no indexes.
    RawDb plain(plain_);
    // The rows are chosen for later tests. wijk 70000 exceeds a smallint, and the second elem row
    // is mostly NULL. bomen has two rows for code 12, one second apart, and only groep, kenmerk
    // and kaart serve the start-up queries.
    plain.Exec(
        "create table elem (extra1 text, kaart char(10), handle char(16), volgnr numeric(10,0),"
        " code numeric(6,0), hoogte numeric(6,2), laststatus datetime, cycle_unit smallint,"
        " wijk integer, bijzonderh memo, verplant logical, mutdatum datetime, plantdatum date,"
        " score double, notes varchar(8));"
        "insert into elem values ('x', '7', 'A1', 12, 150, 12.5, '2024-02-01 09:05:07', 3, 70000,"
        " 'lange tekst', 1, NULL, '2020-03-04', 2.5, 'abc');"
        "insert into elem values ('y', '7', 'A2', 13, 300, NULL, NULL, 0, 1, NULL, 0, NULL, NULL,"
        " NULL, NULL);"
        "create table bomen (code numeric(10,0), extra2 char(3), datum datetime, type char(1),"
        " controleur char(30), urgentie smallint);"
        "insert into bomen values (12, 'q', '2024-02-01 09:05:07', 'C', 'Piet', 2);"
        "insert into bomen values (12, 'q', '2024-02-01 09:05:08', 'M', 'Piet', 0);"
        "create table groep (so_code numeric(6,0), naam char(20), kenmerk char(10));"
        "insert into groep values (150, 'bomen', '12');"
        "create table kenmerk (nummer char(10), layer char(30), blockname char(30));"
        "insert into kenmerk values ('12', 'Bomen', 'BOOM');"
        "create table kaart (nummer char(10), path char(100));"
        "insert into kaart values ('7', 'Noord.DWG');");
    std::filesystem::create_directories(std::filesystem::path(made_).parent_path());
    // made_ gets its tables from CreateDatabase with the container DDL, while plain_ is written by
    // hand.
    CreateDatabase(made_, schema::ContainerDdl("boomsoort"));
    // zoek_ is the shared control most tests query the plain database through.
    zoek_ = Control("AdoZoek", DbcText(plain_));
  }

  // Controls come from the current sources_, so a test that replaces sources_ must make its
  // controls afterwards.
  std::unique_ptr<host::DataControl> Control(const char* name, const std::string& text) {
    auto control = sources_->CreateDataControl(name);
    control->SetConnectionString(text);
    return control;
  }

  // Sets the query, refreshes, and returns the control's current record set.
  host::RecordSet& Run(host::DataControl& control, const std::string& sql) {
    control.SetRecordSource(sql);
    control.Refresh();
    return *control.Recordset();
  }

  TempFolder folder_;
  // Both paths are built after folder_ exists, in declaration order.
  std::string plain_ = folder_ / "plain/dbf/kolvani.dbc";
  std::string made_ = folder_ / "proj/dbf/kolvani.dbc";
  std::unique_ptr<host::RecordSourceFactory> sources_;
  std::unique_ptr<host::DataControl> zoek_;
};

// What only the SQLite adapter has: rows found by their rowid, and its own
// connection.
using SqliteRecordSourcesTest = RecordSourcesTest;

TEST_P(RecordSourcesTest, UsersTableAsTheStartUpReadsIt) {
  // A DBF text names the Klvdata folder, whose freetables.db holds the users.
  auto control = Control("AdoZoek", DbfText(folder_ / "Klvdata"));
  // No record set exists before the first refresh.
  EXPECT_EQ(control->Recordset(), nullptr);
  host::RecordSet& rs = Run(*control, "select bestand from default where username = 'jan'");
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(rs.Type("bestand"), host::kFieldChar);
  // bestand is char(200), so the 7-character value comes back padded with 193 blanks. Upper-case
  // BESTAND still finds the field.
  EXPECT_EQ(*rs.Value("BESTAND").As<std::string>(), "/x/proj" + std::string(193, ' '));

  // Quote turns o'neil into a literal that still matches the stored 'o''neil  ', so with id 1 both
  // users come back.
  host::RecordSet& all =
      Run(*control, "select * from default where username = " + schema::Quote("o'neil") +
                        " or id = 1 order by id");
  ASSERT_EQ(all.RecordCount(), 2);
  EXPECT_TRUE(all.Value("extra").IsNull());
  EXPECT_EQ(all.Type("extra"), host::kFieldVarChar);
  all.MoveNext();
  EXPECT_EQ(*all.Value("extra").As<std::string>(), "e");
  all.MoveNext();
  EXPECT_TRUE(all.IsEOF());
  // Reaching EOF leaves the set open; only Close changes its state.
  EXPECT_EQ(all.State(), host::kStateOpen);
  all.Close();
  EXPECT_EQ(all.State(), host::kStateClosed);

  // A query without rows still gives a record set, and it is at EOF at once.
  EXPECT_EQ(Run(*control, "select bestand from default where username = 'nobody'").RecordCount(),
            0);
  EXPECT_TRUE(control->Recordset()->IsEOF());
}

TEST_P(RecordSourcesTest, ConfigurationQueriesOfTheStartUp) {
  host::RecordSet& groups =
      Run(*zoek_, "select kenmerk from groep where so_code between 100 and 199");
  ASSERT_EQ(groups.RecordCount(), 1);
  EXPECT_EQ(groups.Type("kenmerk"), 129);
  // char(10) comes back padded to ten characters.
  EXPECT_EQ(*groups.Value("kenmerk").As<std::string>(), "12        ");
  host::RecordSet& feature = Run(*zoek_, "select layer,blockname from kenmerk where nummer = '12'");
  ASSERT_EQ(feature.RecordCount(), 1);
  EXPECT_EQ(base::Trim(*feature.Value("blockname").As<std::string>()), "BOOM");
  EXPECT_EQ(Run(*zoek_, "select nummer from kaart where lower(path) = 'noord.dwg'").RecordCount(),
            1);

  // The main application redefines a table while the connection stays open:
  // the next query describes the table as it is now.
  RawDb(plain_).Exec(
      "drop table groep; create table groep (so_code integer, kenmerk integer);"
      "insert into groep values (150, 12);");
  // Under the old table kenmerk was char(10), giving '12        '. The same query on the same
  // connection must now give the integer 12.
  host::RecordSet& redefined =
      Run(*zoek_, "select kenmerk from groep where so_code between 100 and 199");
  EXPECT_EQ(redefined.Type("kenmerk"), host::kFieldInteger);
  EXPECT_EQ(redefined.Value("kenmerk"), Variant(std::int32_t{12}));
}

TEST_P(RecordSourcesTest, QueriesThatJoinAndCompareDateTimes) {
  // ttoc with 1 gives the timestamp as digits only, so the 09:05:07 row matches and the one a
  // second later does not.
  host::RecordSet& status =
      Run(*zoek_, "select * from bomen where code = 12 and ttoc(datum,1) = '20240201090507'");
  ASSERT_EQ(status.RecordCount(), 1);
  EXPECT_EQ(status.Value("type"), Variant("C"));
  // Joins on a number and on an exact datetime. Only elem A1 has volgnr 12 and a laststatus equal
  // to a bomen datum, and its code 150 lies between 100 and 199.
  host::RecordSet& trees = Run(*zoek_,
                               "select e.handle,e.code from elem as e join bomen as b on "
                               "e.volgnr = b.code and e.laststatus = b.datum where  e.kaart='7' "
                               "and between(e.code,100,199) and not empty(e.laststatus)");
  ASSERT_EQ(trees.RecordCount(), 1);
  EXPECT_EQ(base::Trim(*trees.Value("handle").As<std::string>()), "A1");
}

// A record set keeps small integers, wide ones, doubles, texts and blobs
// each its own way: every kind comes back as stored, to the last digit, also
// after a row before it was changed.
TEST_P(RecordSourcesTest, EveryKindOfStoredValueReadsBackWhole) {
  // A blob column keeps what it is given; a text field shows a number as
  // its digits, so a wide integer shows whether all its bits were kept.
  RawDb(plain_).Exec(
      "create table mixed (id integer, v blob, w char(3));"
      "insert into mixed values (1, 9223372036854775807, 'a'), (2, -9223372036854775808, 'b'),"
      " (3, 1152921504606846975, 'c'), (4, 1152921504606846976, 'd'),"
      " (5, -1152921504606846976, 'e'), (6, -1152921504606846977, 'f'), (7, 0, 'g'),"
      " (8, -1, 'h'), (9, 2.5, 'i'), (10, 'tekst', 'j'), (11, '', 'k'), (12, x'00ff41', 'l'),"
      " (13, NULL, 'm');");
  // The v values as their text is expected back: both 64-bit limits, either side of 2^60, 0, -1, a
  // double, two texts, a blob and a NULL.
  const Variant expected[] = {
      Variant("9223372036854775807"),
      Variant("-9223372036854775808"),
      Variant("1152921504606846975"),
      Variant("1152921504606846976"),
      Variant("-1152921504606846976"),
      Variant("-1152921504606846977"),
      Variant("0"),
      Variant("-1"),
      Variant("2.5"),
      Variant("tekst"),
      Variant(""),
      // The ODBC driver hands a blob over as its literal.
      GetParam() == Adapter::kSqlite ? Variant(std::string("\0\xff"
                                                           "A",
                                                           3))
                                     : Variant("X'00FF41'"),
      Variant::Null(),
  };
  auto control = Control("AdoMixed", DbcText(plain_));
  host::RecordSet& rs = Run(*control, "select id, v, w from mixed order by id");
  // The count must match first, since the loop below moves once per expected value.
  ASSERT_EQ(rs.RecordCount(), static_cast<long>(std::size(expected)));
  for (const Variant& v : expected) {
    // The trace shows the current row's id as text.
    SCOPED_TRACE(base::CStr(rs.Value("id"), base::Locale::Dutch()));
    EXPECT_EQ(rs.Value("v"), v);
    // The changed text goes to the end of the record set's bytes; the rows
    // after it must not notice.
    rs.Assign("w", Variant("zz"));
    EXPECT_EQ(rs.Value("w"), Variant("zz "));
    rs.MoveNext();
  }
  // No Update is called, yet another connection finds zz in all rows, so assigning and moving on
  // stored each change.
  EXPECT_EQ(RawDb(plain_).Text("select count(*) from mixed where w = 'zz'"),
            std::to_string(std::size(expected)));
}

// Fields are looked for where the last one read left off; a name that
// differs from the one found there only in its first or last character is
// another field, whatever its length.
TEST_P(RecordSourcesTest, NamesThatDifferInOneCharacterAreOtherFields) {
  // Each pair differs only in its first or last character, at lengths from 3 to 17.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"ab1", "ab2"},
      {"abcde1", "abcde2"},
      {"xbcdefgh", "ybcdefgh"},
      {"abcdefgh1", "abcdefgh2"},
      {"abcdefghijklmno1", "abcdefghijklmno2"},
      {"xbcdefghijklmnopq", "ybcdefghijklmnopq"},
  };
  // Columns are numbered 1, 2, 3 in listing order, so pair k holds 2k-1 in its first name and 2k
  // in its second.
  std::string columns, values, select;
  int n = 0;
  for (const auto& [first, second] : pairs) {
    for (const std::string& name : {first, second}) {
      columns += (columns.empty() ? "" : ", ") + name + " integer";
      values += (values.empty() ? "" : ", ") + std::to_string(++n);
      select += (select.empty() ? "" : ", ") + name;
    }
  }
  RawDb(plain_).Exec("create table names (" + columns + "); insert into names values (" + values +
                     ");");
  auto control = Control("AdoNames", DbcText(plain_));
  host::RecordSet& rs = Run(*control, "select " + select + " from names");
  n = 0;
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(first);
    // Asked for the second where the first would be next; then both in
    // order, so that the next pair's first would be next again.
    for (const std::string& name : {second, first, second}) {
      // The first name reads n + 1 and the second n + 2. For the first pair that is ab2 = 2, then
      // ab1 = 1, then ab2 = 2.
      EXPECT_EQ(rs.Value(name), Variant(static_cast<std::int32_t>(n + (name == first ? 1 : 2))));
    }
    // Each pair uses two numbers, so the next pair starts two higher.
    n += 2;
  }
}

TEST_P(RecordSourcesTest, WrongUseRaisesAClearError) {
  auto elem = Control("AdoElem", DbcText(plain_));
  // next is computed, so it can be read but not written.
  host::RecordSet& rs = Run(*elem, "select *, volgnr + 1 as next from elem where handle = 'A1'");
  struct Case {
    const char* name;
    std::function<void()> action;
    const char* expected;
  };
  // notes is varchar(8), so nine characters are refused, and cycle_unit is a smallint, so 70000
  // overflows. kaart gets ten letters and twenty bytes that are no text, thirty in all, which the
  // message counts as characters.
  const Case cases[] = {
      {"text for a number", [&] { rs.Assign("hoogte", Variant("twaalf")); }, "elem.hoogte"},
      {"no such date", [&] { rs.Assign("laststatus", Variant("32-1-2024")); }, "laststatus"},
      {"too big a number", [&] { rs.Assign("cycle_unit", Variant(70000.0)); }, "Overflow"},
      {"text too long", [&] { rs.Assign("notes", Variant("123456789")); }, "9 characters"},
      {"bytes that are no text",
       [&] { rs.Assign("kaart", Variant(std::string(10, 'k') + std::string(20, '\x80'))); },
       "30 characters"},
      {"computed field", [&] { rs.Assign("next", Variant(1.0)); }, "computed"},
      {"unknown field", [&] { rs.Value("nosuch"); }, "no field 'nosuch'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The error is computed again only for the failure message.
    EXPECT_TRUE(Contains(ErrorOf(c.action), c.expected)) << ErrorOf(c.action);
  }
  // A1 is the only row, so MoveNext leaves no current row to read.
  rs.MoveNext();
  EXPECT_TRUE(Contains(ErrorOf([&] { rs.Value("hoogte"); }), "No current row"));
  // A join's columns cannot be written, and neither a join nor an aggregate takes a new row.
  host::RecordSet& joined =
      Run(*elem, "select e.hoogte from elem as e join bomen as b on e.volgnr = b.code");
  EXPECT_TRUE(
      Contains(ErrorOf([&] { joined.Assign("hoogte", Variant(1.0)); }), "cannot be changed"));
  EXPECT_TRUE(Contains(ErrorOf([&] { joined.AddNew(); }), "No row can be added"));
  host::RecordSet& counted = Run(*elem, "select count(*) as n from elem");
  EXPECT_TRUE(Contains(ErrorOf([&] { counted.AddNew(); }), "No row can be added"));
  RawDb other(plain_);
  // Another connection still sees A1's hoogte 12.5 and notes abc, so none of the refused assigns
  // reached the file.
  EXPECT_EQ(other.Text("select hoogte || notes from elem where handle = 'A1'"), "12.5abc");
}

// Messages quote at most 40 characters of a long value, add its full length, and stay under 600
// characters.
TEST_P(RecordSourcesTest, MessagesQuoteOnlyTheStartOfALongValue) {
  auto elem = Control("AdoElem", DbcText(plain_));
  const std::string long_text(100000, 'x');
  // mutdatum is declared datetime, but SQLite keeps the 100000-character text as given, so reading
  // it back must fail.
  RawDb(plain_).Exec("update elem set mutdatum = '" + long_text + "' where handle = 'A2'");
  host::RecordSet& rs = Run(*elem, "select * from elem order by handle");
  // The expected start: 40 x's, an ellipsis and the full length.
  const std::string start = "'" + std::string(40, 'x') + "...' (100000 characters)";
  // Each é here is two bytes, yet 40 are quoted and 100000 counted, so the cut and the count go by
  // character, not by byte.
  const std::string accents = "'" + Repeat("\xC3\xA9", 40) + "...' (100000 characters)";
  struct Case {
    const char* name;
    std::function<void()> action;
    std::string expected;
  };
  const Case cases[] = {
      {"assigned", [&] { rs.Assign("notes", Variant(long_text)); }, start},
      {"not a date", [&] { rs.Assign("laststatus", Variant(Repeat("\xC3\xA9", 100000))); },
       accents},
      {"stored", [&] { rs.MoveNext(), rs.Value("mutdatum"); }, start},
      {"query", [&] { Run(*elem, "select nosuch from elem where handle = '" + long_text + "'"); },
       "\"select nosuch from elem where handle = 'xxx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = ErrorOf(c.action);
    EXPECT_TRUE(Contains(error, c.expected)) << error.substr(0, 500);
    EXPECT_LT(error.size(), 600u);
  }
}

// Sources with a 50 ms busy timeout face another connection that holds a write transaction on the
// made database.
TEST_P(RecordSourcesTest, ABusyFileIsWaitedForThenReported) {
  sources_ = test_support::MakeRecordSources(GetParam(), base::Locale::Dutch(),
                                             std::chrono::milliseconds(50));
  auto elem = Control("AdoElem", DbcText(made_));
  RawDb other(made_);
  // The other connection inserts the row before its transaction, so the query finds it.
  other.Exec("insert into elem (handle, kaart, hoogte) values ('A1', '7', 5)");
  host::RecordSet& rs = Run(*elem, "select * from elem where handle = 'A1'");

  // begin immediate takes the write lock at once and keeps it until the rollback below.
  other.Exec("begin immediate; update elem set kaart = '8'");
  // Reading still works while the other program writes; writing waits, then fails.
  EXPECT_EQ(Run(*elem, "select * from elem where handle = 'A1'").RecordCount(), 1);
  rs.Assign("hoogte", Variant(6.0));
  // The wait ends in Update, not in Assign, and the message names the file.
  const std::string error = ErrorOf([&] { rs.Update(); });
  EXPECT_TRUE(Contains(error, made_) && Contains(error, "in use by another program")) << error;
  // The added row that cannot be stored is dropped.
  rs.AddNew();
  rs.Assign("handle", Variant("A9"));
  EXPECT_TRUE(Contains(ErrorOf([&] { rs.Update(); }), "in use by another program"));
  EXPECT_EQ(rs.RecordCount(), 1);  // the row that could not be stored is gone
  if (GetParam() == Adapter::kSqlite) {
    // Its transaction takes the file at once; over ODBC the driver takes it
    // at the first write.
    EXPECT_TRUE(Contains(ErrorOf([&] { elem->BeginTrans(); }), "in use by another program"));
  }
  // Once the other connection lets go, the same edit is stored and a transaction can begin and
  // commit.
  other.Exec("rollback");

  rs.Assign("hoogte", Variant(6.0));
  rs.Update();
  EXPECT_EQ(other.Text("select hoogte from elem"), "6");
  elem->BeginTrans();
  elem->CommitTrans();
  // After the busy failures the file must still pass SQLite's integrity check.
  EXPECT_EQ(other.Text("pragma integrity_check"), "ok");
}

// After another connection renames notes, a failed update must restore the row's old value, and a
// failed add must leave no row behind.
TEST_P(RecordSourcesTest, AWriteThatFailsDropsItsEdit) {
  auto elem = Control("AdoElem", DbcText(plain_));
  host::RecordSet& rs = Run(*elem, "select handle, notes from elem order by handle");
  RawDb(plain_).Exec("alter table elem rename column notes to remarks");
  // Another query on the connection has since read the tables as they are.
  Run(*zoek_, "select nummer from kaart");
  rs.Assign("notes", Variant("new"));
  EXPECT_TRUE(Contains(ErrorOf([&] { rs.Update(); }), "no such column: notes"));
  // The failed edit is dropped, so notes reads the stored abc again.
  EXPECT_EQ(rs.Value("notes"), Variant("abc"));
  rs.MoveNext();
  rs.AddNew();
  rs.Assign("notes", Variant("new"));
  // An insert fails with SQLite's other wording for a missing column.
  EXPECT_TRUE(Contains(ErrorOf([&] { rs.Update(); }), "no column named notes"));
  // Still two rows, and the current row is A2 again.
  EXPECT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.Value("handle"), Variant("A2" + std::string(14, ' ')));
  rs.MoveNext();
  EXPECT_TRUE(rs.IsEOF());
}

// A column named rowid must not be taken for the real rowid. Both rows of h hold 7 in that column,
// and only the row with id 1 may change.
TEST_P(SqliteRecordSourcesTest, RowsAreWrittenByTheirOwnRowidWhateverTheColumnsAreCalled) {
  RawDb other(plain_);
  other.Exec(
      "create table h (rowid integer, id integer, vc varchar(10));"
      "insert into h values (7, 1, 'a'), (7, 2, 'a');"
      "create table h3 (rowid integer, oid integer, _rowid_ integer, vc varchar(10));"
      "insert into h3 values (1, 1, 1, 'a');");
  auto control = Control("AdoElem", DbcText(plain_));
  host::RecordSet& rs = Run(*control, "select * from h where id = 1");
  rs.Assign("vc", Variant("x"));
  rs.Update();
  rs.Assign("vc", Variant("y"));
  rs.Update();
  // In SQLite a declared column named rowid shadows the real one, so this reads the column. Id 1
  // became y and id 2 kept a.
  EXPECT_EQ(other.Text("select group_concat(rowid || id || vc, ' ') from h"), "71y 72a");
  EXPECT_EQ(Run(*control, "select vc from h where id = 1").Value("vc"), Variant("y"));

  // With every name of the rowid taken by a column, no row can be told apart.
  host::RecordSet& all = Run(*control, "select * from h3");
  // h3 takes all three names, so writing is refused with a message naming them, and the row still
  // reads a.
  const std::string error = ErrorOf([&] { all.Assign("vc", Variant("x")); });
  EXPECT_TRUE(Contains(error, "h3 has columns named rowid, oid and _rowid_")) << error;
  EXPECT_TRUE(Contains(ErrorOf([&] { all.AddNew(); }), "rowid, oid and _rowid_"));
  EXPECT_EQ(all.Value("vc"), Variant("a"));
}

// Subqueries and expressions are refused as computed. Plain columns are written to the one row
// they come from, also under an alias, qualified, or selected twice.
TEST_P(RecordSourcesTest, OnlyPlainColumnsOfTheOneTableAreWritable) {
  RawDb other(plain_);
  other.Exec(
      "create table h (id integer, vc varchar(10));"
      "insert into h values (1, 'a'), (2, 'b');");
  auto control = Control("AdoElem", DbcText(plain_));
  host::RecordSet& rs =
      Run(*control,
          "select (select vc from h h2 where h2.id = 2) as other_vc, id, vc, h.vc as qualified,"
          " upper(vc) as up, vc as vc2 from h where id = 1");
  for (const char* computed : {"other_vc", "up"}) {
    SCOPED_TRACE(computed);
    EXPECT_TRUE(Contains(ErrorOf([&] { rs.Assign(computed, Variant("x")); }), "computed"));
  }
  // One column under several names: each shows what is stored.
  rs.Assign("vc2", Variant("x"));
  EXPECT_EQ(rs.Value("vc"), Variant("x"));
  rs.Assign("vc", Variant("y"));
  EXPECT_EQ(rs.Value("vc2"), Variant("y"));
  rs.Update();
  // Only row 1 changed.
  EXPECT_EQ(other.Text("select group_concat(id || vc, ' ') from h"), "1y 2b");
  for (const char* name : {"vc", "qualified", "vc2"}) EXPECT_EQ(rs.Value(name), Variant("y"));

  // The aliases sit beside the columns of h.*; again is writable, next is not.
  host::RecordSet& star = Run(*control, "select h.*, id + 1 as next, vc as again from h");
  star.Assign("again", Variant("z"));
  EXPECT_EQ(star.Value("vc"), Variant("z"));
  EXPECT_TRUE(Contains(ErrorOf([&] { star.Assign("next", Variant(5.0)); }), "computed"));
  // The current row is id 1. Changing id and, through again, vc turns it into 9z, while row 2
  // keeps b.
  star.Assign("id", Variant(std::int32_t{9}));
  star.Update();
  EXPECT_EQ(other.Text("select group_concat(id || vc, ' ') from h"), "9z 2b");
}

// Uses a Connection and a SnapshotRecordSet directly, so the test can reach the sqlite3 handle and
// install its own busy handler.
TEST_P(SqliteRecordSourcesTest, ALockWhileAQueryIsDescribedIsWaitedForThenReported) {
  auto connection =
      std::make_shared<Connection>(plain_, base::Locale::Dutch(), std::chrono::milliseconds(50));
  RawDb other(plain_);
  // The connection has yet to read the tables (as after another program
  // changed them) while the other program holds the file.
  ASSERT_EQ(sqlite3_exec(connection->Handle(), "PRAGMA writable_schema = RESET", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  // The other connection holds an exclusive transaction while this one still has to read the
  // tables.
  other.Exec("begin exclusive");
  // The wait ends in vain just as the other program lets go: a second
  // attempt would find the file free.
  sqlite3_busy_handler(
      connection->Handle(),
      [](void* holder, int) {
        static_cast<RawDb*>(holder)->Exec("rollback");
        return 0;
      },
      &other);
  SnapshotRecordSet rs;
  const std::string error =
      ErrorOf([&] { rs.Load(connection, "select * from elem where handle = 'A1'"); });
  // The busy error is reported even though the file is free by the time it returns.
  EXPECT_TRUE(Contains(error, "in use by another program")) << error;
  // The other transaction was rolled back in the handler, so with a timeout set again the same
  // load and an update succeed.
  connection->SetBusyTimeout(std::chrono::milliseconds(50));
  rs.Load(connection, "select * from elem where handle = 'A1'");
  rs.Assign("hoogte", Variant(1.0));
  rs.Update();
  EXPECT_EQ(other.Text("select hoogte from elem where handle = 'A1'"), "1");
}

// Names each instantiation after its adapter, so a failing run shows which one it was.
std::string AdapterName(const ::testing::TestParamInfo<Adapter>& adapter) {
  return test_support::Name(adapter.param);
}

// Shared tests run on both adapters; the rowid and connection tests run only on the SQLite
// adapter.
INSTANTIATE_TEST_SUITE_P(BothAdapters, RecordSourcesTest,
                         ::testing::Values(Adapter::kSqlite, Adapter::kOdbc), AdapterName);
INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteRecordSourcesTest, ::testing::Values(Adapter::kSqlite),
                         AdapterName);

}  // namespace
}  // namespace arv::sqlite
