/*
 * Runs conditions written in the driver's query dialect against five known rows, on both adapters,
 * and compares the ids each condition selects. The fixture writes table t through a plain SQLite
 * connection and points an AdoZoek control at it. Ids wraps each condition in an ordered select,
 * refreshes and reads the id column up to EOF. Other tests call TranslateQuery directly to check
 * the SQL it produces. They also check that literals stay intact, that errors quote the query as
 * given, that only a select runs, and that deep nesting is refused while long texts translate.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialect/dialect.h"
#include "src/base/error.h"
#include "src/base/variant.h"
#include "tests/platform/odbc/adapters.h"
#include "tests/platform/sqlite/fixture.h"

namespace arv::sqlite {
namespace {

using dialect::kContainsFunction;
using dialect::TranslateQuery;
using dialect::Translation;
using testing::DbcText;
using testing::RawDb;
using testing::TempFolder;

using test_support::Adapter;

// Each dialect feature runs against real rows, on both adapters: the ids a
// condition selects show that it means what the driver meant, whether SQLite
// runs it with the dialect's functions or, through its ODBC driver, as it
// comes.
class DialectTest : public ::testing::TestWithParam<Adapter> {
 protected:
  // Each adapter gets its own record sources under the Dutch locale. The file is written before
  // the control's connection text names it.
  DialectTest() : sources_(test_support::MakeRecordSources(GetParam(), base::Locale::Dutch())) {
    RawDb db(file_);
    // The rows carry the edge cases: 'eik  ' with trailing blanks beside 'Eik', and texts holding
    // $, a quote and a bracket-like part. There are also a NULL and an empty date, and NULLs in
    // the logical and smallint columns.
    db.Exec(
        "create table t (id integer, name char(10), txt varchar(20), n numeric(6,0), d datetime,"
        " b logical, s smallint);"
        "insert into t values (1, 'Eik', 'a$b', 100, '2024-02-01 09:05:07', 1, 0);"
        "insert into t values (2, 'eik  ', 'it''s', 150, '2024-02-01 00:00:00', 0, 2);"
        "insert into t values (3, 'Beuk', 'code,100,199)', 199, NULL, NULL, NULL);"
        "insert into t values (4, NULL, '   ', 0, '2023-12-31 23:59:59', 0, 0);"
        "insert into t values (5, 'Linde', '', 200, '', 1, 1);");
    control_ = sources_->CreateDataControl("AdoZoek");
    control_->SetConnectionString(DbcText(file_));
  }

  // Wraps the condition in a select ordered by id, so the expected lists compare in a fixed order,
  // then reads rows from the current record set until IsEOF.
  std::vector<int> Ids(const std::string& condition) {
    control_->SetRecordSource("select id from t where " + condition + " order by id");
    control_->Refresh();
    std::vector<int> ids;
    for (host::RecordSet* rs = control_->Recordset(); !rs->IsEOF(); rs->MoveNext()) {
      // Every row of t has an id, so each read yields a value to dereference.
      ids.push_back(*rs->Value("id").As<std::int32_t>());
    }
    return ids;
  }

  TempFolder folder_;
  // Members are initialised in declaration order, so folder_ exists before this path is built from
  // it.
  std::string file_ = folder_ / "kolvani.dbc";
  std::unique_ptr<host::RecordSourceFactory> sources_;
  std::unique_ptr<host::DataControl> control_;
};

TEST_P(DialectTest, EachFeatureSelectsTheRowsTheDriverWould) {
  struct Case {
    const char* condition;
    std::vector<int> ids;
  };
  // Worked example: name = 'eik' selects only row 2, whose stored 'eik  ' matches once blanks are
  // ignored, while row 1's 'Eik' differs in case. name == 'eik' selects nothing, because == also
  // counts the blanks. id = 1 --2 reads as id = 1 - -2, that is 3.
  const Case cases[] = {
      // = ignores trailing blanks but not case; == is exact.
      {"name = 'Eik'", {1}},
      {"name = 'eik'", {2}},
      {"'eik' = name", {2}},
      {"name == 'eik'", {}},
      {"name == 'eik  '", {2}},
      {"name <> 'Eik' and id < 4", {2, 3}},
      // $ is containment, case-sensitive.
      {"'ik' $ name", {1, 2}},
      {"'Ei' $ name", {1}},
      {"'$' $ txt", {1}},
      {"lower('EI') $ lower(name)", {1, 2}},
      {"'' $ txt", {}},
      {"txt $ 'xx a$b xx'", {1}},
      // Literals come through untouched, whatever their quotes.
      {"txt = 'a$b'", {1}},
      {"txt = 'it''s'", {2}},
      {"txt = \"it's\"", {2}},
      {"txt = [code,100,199)]", {3}},
      {"txt = 'code'", {}},
      {"txt = '#' or txt = '.and.' or txt = 'default'", {}},
      {"n between 100 and 150", {1, 2}},
      {"name between 'B' and 'F'", {1, 3}},
      {"between(n, 150, 199)", {2, 3}},
      {"not between(n, 150, 199) and id < 5", {1, 4}},
      {"inlist(n, 100, 200)", {1, 5}},
      {"inlist(name, 'Beuk', 'Linde')", {3, 5}},
      {"inlist(name, 'eik', 100)", {2}},  // a number never equals a text
      {"empty(txt)", {4, 5}},
      {"empty(s)", {1, 4}},
      {"not empty(d)", {1, 2, 3, 4}},
      {"d is .null.", {3}},
      {"ttoc(d,1) = '20240201090507'", {1}},
      {"ttoc(d, 1) = '20240201000000'", {2}},
      {"dtoc(d,1) = '20240201'", {1, 2}},
      {"d = {^2024-02-01 09:05:07}", {1}},
      {"d < {^2024-01-01}", {4, 5}},  // the empty date sorts first
      {"n # 100 .and. n != 200 .and. n <> 0", {2, 3}},
      {"b = .t.", {1, 5}},
      {"b = .f. .or. s = 2", {2, 4}},
      {".not. b = .t. and id > 3", {4}},
      {"!(n > 100)", {1, 4}},
      {"alltrim(name) == 'eik'", {2}},
      {"trim(name) == 'eik'", {2}},
      {"upper(name) = 'EIK'", {1, 2}},
      {"lower(name) = 'eik'", {1, 2}},
      {"nvl(s, 9) = 9", {3}},
      // -- starts no comment: 1 - -2.
      {"id = 1 --2", {3}},
      {"trim(name) + '!' = 'Eik!'", {1}},
      {"n between 100 + 0 and 149 + 1", {1, 2}},
      {"'E' + 'ik' $ name", {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(Ids(c.condition), c.ids);
  }
  // Without 1, the user's own format, under either locale.
  const Case dutch[] = {
      {"ttoc(d) = '1-2-2024 9:05:07'", {1}},
      {"ttoc(d) = '1-2-2024 0:00:00'", {2}},
      {"dtoc(d) = '1-2-2024'", {1, 2}},
      {"dtoc(d) = ''", {5}},
  };
  // Without the second argument, ttoc and dtoc format in the sources' locale. Under Dutch that is
  // day-month-year without leading zeros and a 24-hour clock, and row 5's empty date gives an
  // empty text.
  for (const Case& c : dutch) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(Ids(c.condition), c.ids);
  }
  // The locale is passed when the sources are made, so both sources and control are remade. The
  // English cases expect month/day/year with AM and PM, which shows midnight as 12:00:00 AM.
  sources_ = test_support::MakeRecordSources(GetParam(), base::Locale::English());
  control_ = sources_->CreateDataControl("AdoZoek");
  control_->SetConnectionString(DbcText(file_));
  const Case english[] = {
      {"ttoc(d) = '2/1/2024 9:05:07 AM'", {1}},
      {"ttoc(d) = '12/31/2023 11:59:59 PM'", {4}},
      {"ttoc(d) = '2/1/2024 12:00:00 AM'", {2}},
      {"dtoc(d) = '12/31/2023'", {4}},
  };
  for (const Case& c : english) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(Ids(c.condition), c.ids);
  }
}

// Each literal is full of the dialect's own operators or words, and must appear in the translated
// SQL exactly as written.
TEST_P(DialectTest, LiteralsAreNeverRewritten) {
  const char* literals[] = {"'a $ b'",       "'O''Brien'",      "'default'",
                            "'.t. # == !='", "'code,100,199)'", "'-- not a comment'"};
  for (const char* literal : literals) {
    SCOPED_TRACE(literal);
    const Translation t = TranslateQuery(std::string("select * from t where txt = ") + literal);
    EXPECT_NE(t.plain_sql.find(literal), std::string::npos) << t.plain_sql;
  }
  // Double quotes and brackets become the one literal form SQLite reads as text.
  EXPECT_NE(TranslateQuery("select * from t where txt = \"a'b\"").plain_sql.find("'a''b'"),
            std::string::npos);
  // A bracketed text holding a double quote also becomes a single-quoted literal.
  EXPECT_NE(TranslateQuery("select * from t where txt = [x\"y]").plain_sql.find("'x\"y'"),
            std::string::npos);
}

// + joins texts and adds numbers, by the kinds of its operands, with the usual precedence: 1 + 2 *
// 3 gives 7. 'x' $ 'a' + 'x' gives 1 because + binds first, so 'x' is looked for in 'ax'.
TEST_P(DialectTest, PlusJoinsTextsAndAddsNumbers) {
  struct Case {
    const char* expression;
    base::Variant value;
  };
  const Case cases[] = {
      {"'a' + 'b' + 'c'", base::Variant("abc")},
      {"name + '|' + txt", base::Variant("Eik|a$b")},
      {"'x' + lower(name)", base::Variant("xeik")},
      {"n + 1", base::Variant(std::int32_t{101})},
      {"10 - 2 + 3", base::Variant(std::int32_t{11})},
      {"1 + 2 * 3", base::Variant(std::int32_t{7})},
      {"2 * 3 + 1 - 4", base::Variant(std::int32_t{3})},
      {"-n + 1", base::Variant(std::int32_t{-99})},
      {"s + 0.5", base::Variant(0.5)},
      {"'x' $ 'a' + 'x'", base::Variant(std::int32_t{1})},
      {"name + NULL", base::Variant::Null()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // Row 1 holds name 'Eik', txt 'a$b', n 100 and s 0. So n + 1 gives 101, -n + 1 gives -99, and
    // s + 0.5 gives 0.5.
    control_->SetRecordSource(std::string("select ") + c.expression + " as v from t where id = 1");
    control_->Refresh();
    EXPECT_EQ(control_->Recordset()->Value("v"), c.value);
  }
  // A text and a number do not mix; SQLite as it comes cannot refuse them,
  // so through its ODBC driver the number is joined as text.
  control_->SetRecordSource("select name + n as v from t order by id");
  // On the SQLite adapter the mix fails on row 1, the first by id, and the message names both of
  // its values.
  if (GetParam() == Adapter::kSqlite) {
    const std::string error = testing::ErrorOf([&] { control_->Refresh(); });
    EXPECT_NE(error.find("cannot join the text 'Eik' and the number 100"), std::string::npos)
        << error;
  } else {
    control_->Refresh();
    EXPECT_EQ(control_->Recordset()->Value("v"), base::Variant("Eik100"));
  }
}

// Covers aliases with and without as, a left join, and the bare word default naming the table
// called default.
TEST_P(DialectTest, JoinsAliasesAndTheDefaultTable) {
  RawDb db(file_);
  db.Exec(
      "create table \"default\" (username char(24), bestand char(20));"
      "insert into \"default\" values ('jan', '/p/jan');"
      "create table u (code integer, label char(5));"
      "insert into u values (100, 'x'), (150, 'y');");
  control_->SetRecordSource(
      "select a.id, b.label from t as a join u as b on a.n = b.code order by a.id");
  control_->Refresh();
  // Only the n values 100 and 150 occur in u, so rows 1 and 2 join.
  EXPECT_EQ(control_->Recordset()->RecordCount(), 2);
  // The upper-case LABEL still finds label, and the char(5) value comes back padded to five.
  EXPECT_EQ(*control_->Recordset()->Value("LABEL").As<std::string>(), "x    ");
  control_->SetRecordSource(
      "select a.id from t a left join u b on a.n = b.code where b.code is null");
  control_->Refresh();
  // Rows 3, 4 and 5 have no code in u, so the left join leaves b.code NULL for them.
  EXPECT_EQ(control_->Recordset()->RecordCount(), 3);
  control_->SetRecordSource("select * from default where username = 'jan'");
  control_->Refresh();
  EXPECT_EQ(control_->Recordset()->RecordCount(), 1);
}

// Each query fails for its own reason, some in translation and some in SQLite, and every error
// must quote the whole query as given.
TEST_P(DialectTest, ErrorsNameTheOriginalQuery) {
  const char* queries[] = {
      "select id from t where txt = 'open",            // literal not closed
      "select id from t; delete from t",               // a second statement
      "select id from t where (n = 1",                 // parenthesis not closed
      "select id from t where $ txt",                  // operand missing
      "select id from t where d = {^2024-13-01}",      // no such date
      "select id from t where n ? 1",                  // no such operator
      "select nosuch from t",                          // SQLite rejects it
      "select id from t where nosuchfunction(n) = 1",  // nor this
      // An end that closes no case is a plain word, not the close of an
      // operand the translator is building.
      "select id from t where 'x' $ end = 1",
  };
  for (const char* query : queries) {
    SCOPED_TRACE(query);
    control_->SetRecordSource(query);
    const std::string error = testing::ErrorOf([&] { control_->Refresh(); });
    EXPECT_NE(error.find(query), std::string::npos) << error;
  }
  // Nothing was deleted by the second statement; a closing semicolon is fine.
  EXPECT_EQ(Ids("1 = 1").size(), 5u);
  // A closing semicolon followed by blanks and a line break still counts as one statement.
  control_->SetRecordSource("select id from t where n = 100; \r\n");
  control_->Refresh();
  EXPECT_EQ(control_->Recordset()->RecordCount(), 1);
}

// Any statement other than a select must fail, naming itself, close the previous record set and
// change no data.
TEST_P(DialectTest, OnlyASelectIsRun) {
  control_->SetRecordSource("select id from t");
  control_->Refresh();
  host::RecordSet* rs = control_->Recordset();
  const char* statements[] = {
      "delete from t",
      "update t set n = 0",
      "insert into t (id) values (6)",
      "replace into t (id) values (6)",
      "drop table t",
      "create table u (a)",
      "pragma writable_schema = on",
      "attach 'other.db' as other",
      "with x as (select 1) delete from t",
      "begin",
      "vacuum",
  };
  for (const char* statement : statements) {
    SCOPED_TRACE(statement);
    control_->SetRecordSource(statement);
    const std::string error = testing::ErrorOf([&] { control_->Refresh(); });
    EXPECT_NE(error.find("only a select"), std::string::npos) << error;
    EXPECT_NE(error.find(statement), std::string::npos) << error;
    // The rows of the last select are gone, and asking for them says so.
    EXPECT_NE(testing::ErrorOf([&] { rs->IsEOF(); }).find("closed"), std::string::npos);
    EXPECT_NE(testing::ErrorOf([&] { rs->Value("id"); }).find("closed"), std::string::npos);
  }
  // The count 5 and the sum 100+150+199+0+200 = 649 join to "5649", so no statement changed, added
  // or dropped a row.
  EXPECT_EQ(RawDb(file_).Text("select count(*) || sum(n) from t"), "5649");
}

// Concatenates part times times; zero or fewer gives an empty string.
std::string Repeat(std::string_view part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// 30000 nested parentheses must be refused with the 100-level limit in the message. Case
// expressions count toward the same limit, so 101 of them are refused, while exactly 100
// parentheses still translate.
TEST_P(DialectTest, DeepNestingIsRefusedBeforeItExhaustsTheStack) {
  const std::string deep =
      "select id from t where " + Repeat("(id = ", 30000) + "1" + Repeat(")", 30000);
  control_->SetRecordSource(deep);
  const std::string error = testing::ErrorOf([&] { control_->Refresh(); });
  EXPECT_NE(error.find("nested more than 100 levels deep"), std::string::npos) << error.size();
  const std::string cases = "select id from t where " + Repeat("case when id = ", 101) + "1" +
                            Repeat(" then 1 end = 1", 101);
  EXPECT_NE(testing::ErrorOf([&] { TranslateQuery(cases); }).find("nested more than 100"),
            std::string::npos);
  // The bound itself is still translated.
  const Translation bound =
      TranslateQuery("select id from t where " + Repeat("(id = ", 100) + "'a'" + Repeat(")", 100));
  // Comparing with a text literal adds COLLATE RTRIM, the collation under which = ignores trailing
  // blanks.
  EXPECT_NE(bound.plain_sql.find("(id = 'a' COLLATE RTRIM)"), std::string::npos);
}

// The output must grow with the input alone. 10000 chained $ become 10000 nested calls, and 10000
// repeated clauses translate to exactly their summed length.
TEST_P(DialectTest, LongTextsAreTranslatedInOnePass) {
  // Each operator once looked back over, and copied, all it had translated.
  const int n = 10000;
  // The chain groups from the left, so the outermost call is the last $ and the innermost is ('a',
  // txt). That nest must start right after the where.
  const Translation chain = TranslateQuery("select id from t where 'a'" + Repeat(" $ txt", n));
  EXPECT_EQ(chain.plain_sql.find(Repeat(std::string(kContainsFunction) + "(", n) + "'a', txt)"),
            std::string("select id from t where ").size());
  const Translation wide =
      TranslateQuery("select id from t where " + Repeat("(n = 1 or (name = 'x')) and ", n) + "1");
  // COLLATE RTRIM after the text comparison is each clause's only change, so every clause adds the
  // same length.
  EXPECT_EQ(wide.plain_sql.size(),
            std::string("select id from t where 1").size() +
                n * std::string("(n = 1 or (name = 'x' COLLATE RTRIM)) and ").size());
}

// Names each instantiation after its adapter, so a failing run shows which one it was.
std::string AdapterName(const ::testing::TestParamInfo<Adapter>& adapter) {
  return test_support::Name(adapter.param);
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, DialectTest,
                         ::testing::Values(Adapter::kSqlite, Adapter::kOdbc), AdapterName);

}  // namespace
}  // namespace arv::sqlite
