// The declared sizes a save checks its values against before it writes.
#include <gtest/gtest.h>

#include <string>

#include "platform/sqlite/record_sources.h"
#include "tests/platform/sqlite/fixture.h"

namespace arv::sqlite {
namespace {

TEST(DefinedSizeTest, FollowsTheDeclaredTypes) {
  testing::TempFolder folder;
  const std::string file = folder / "dbf/kolvani.dbc";
  // The column types are spelled as another program might write them, with mixed case and spaces
  // inside the brackets.
  testing::RawDb(file).Exec(
      "create table t (a char(10), b varchar(8), c varchar, d memo, e numeric(6,2),"
      " f NUMERIC(4), g numeric, h smallint, i datetime, j decimal( 5 , 1 ), k char,"
      " l numeric(3,4), m double);"
      "insert into t values ('x', 'y', 'z', 'w', 1, 2, 3, 4, '2024-01-01 00:00:00', 5, 'k', 0, 1)");
  RecordSources sources(base::Locale::Dutch());
  auto control = sources.CreateDataControl("AdoZoek");
  control->SetConnectionString(testing::DbcText(file));
  control->SetRecordSource("select * from t");
  control->Refresh();
  const host::RecordSet& rows = *control->Recordset();

  struct Case {
    const char* field;
    int characters, precision, scale;
  };
  // characters is a declared text length, precision and scale are a numeric's digits, and -1 means
  // nothing is declared. char without a length gives 1, and numeric(4) gives scale 0. Bare numeric
  // gives -1, and so does numeric(3,4), whose scale exceeds its precision. Varchar without a
  // length, memo, smallint, datetime and double declare no size.
  const Case cases[] = {
      {"a", 10, -1, -1}, {"b", 8, -1, -1},  {"c", -1, -1, -1}, {"d", -1, -1, -1}, {"e", -1, 6, 2},
      {"f", -1, 4, 0},   {"g", -1, -1, -1}, {"h", -1, -1, -1}, {"i", -1, -1, -1}, {"j", -1, 5, 1},
      {"k", 1, -1, -1},  {"l", -1, -1, -1}, {"m", -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const host::FieldSize size = rows.DefinedSize(c.field);
    EXPECT_EQ(size.characters, c.characters);
    EXPECT_EQ(size.precision, c.precision);
    EXPECT_EQ(size.scale, c.scale);
  }
}

}  // namespace
}  // namespace arv::sqlite
