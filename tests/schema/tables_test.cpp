/*
 * Checks the SQL text helpers and the shared query and table builders. Quote makes a string
 * literal and QuoteName makes an identifier, and each doubles only its own quote mark. The query
 * builders put their values through that quoting. The table list built for a configured species
 * name must use that name both as a table and as a column of the elem table.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/base/error.h"
#include "src/schema/sql_text.h"
#include "src/schema/tables.h"

namespace arv::schema {
namespace {

TEST(SqlTextTest, QuotingDoublesTheMarks) {
  struct Case {
    const char* text;
    const char* literal;
    const char* name;
  };
  // Each helper wraps the text in its own mark and doubles only that mark. So a double quote is
  // left alone in a literal but doubled in a name, and even the empty text gets its pair of marks.
  const Case cases[] = {
      {"", "''", "\"\""},
      {"Prunus serrulata 'Kanzan'", "'Prunus serrulata ''Kanzan'''",
       "\"Prunus serrulata 'Kanzan'\""},
      {"''", "''''''", "\"''\""},
      {"a\"b", "'a\"b'", "\"a\"\"b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Quote(c.text), c.literal);
    EXPECT_EQ(QuoteName(c.text), c.name);
  }
}

TEST(TablesTest, SharedQueriesQuoteTheirValues) {
  // Each value lands inside single quotes with its own marks doubled, while the condition handed
  // to ElementQuery is appended as it stands.
  EXPECT_EQ(UserFolderQuery("o'neil"), "select bestand from default where username = 'o''neil'");
  EXPECT_EQ(KaartQuery("noord.dwg"), "select nummer from kaart where lower(path) = 'noord.dwg'");
  EXPECT_EQ(ElementQuery("1A'", "7", "between(code,100,199)"),
            "select * from elem where handle = '1A''' and kaart='7' and between(code,100,199)");
  // The number 12.0 is written bare as 12, and the time text is quoted as a literal.
  EXPECT_EQ(BomenAtQuery(base::Variant(12.0), "20240201090507"),
            "select * from bomen where code = 12 and ttoc(datum,1) = '20240201090507'");
  // A Variant holding text that is not a number makes the builder throw.
  EXPECT_THROW(BomenAtQuery(base::Variant("12; drop"), "x"), base::Error);
}

TEST(TablesTest, TheSpeciesTableAndColumnTakeTheConfiguredName) {
  const auto tables = ContainerTables("vsoort");
  bool table = false, column = false;
  for (const TableDef& t : tables) {
    table = table || t.name == "vsoort";
    // The configured name must also appear among the columns of the elem table, not just as a
    // table of its own.
    if (t.name == elem::kTable) {
      for (const ColumnDef& c : t.columns) column = column || c.name == "vsoort";
    }
  }
  EXPECT_TRUE(table);
  EXPECT_TRUE(column);
  // A name with a double quote cannot break out of the DDL.
  EXPECT_NE(ContainerDdl("a\"b").find("CREATE TABLE \"a\"\"b\""), std::string::npos);
  EXPECT_NE(FreeTableDdl().find("CREATE TABLE \"default\""), std::string::npos);
}

}  // namespace
}  // namespace arv::schema
