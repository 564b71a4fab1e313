// What the translator tells of a query whatever it is translated for: the
// xBase driver gets the text as it stands, and every target sees the same
// table and select list in it.
#include <gtest/gtest.h>

#include <string>

#include "platform/dialect/dialect.h"
#include "src/base/error.h"
#include "tests/support/error_of.h"

namespace arv::dialect {
namespace {

TEST(TranslationTest, TheXBaseDriverGetsTheQueryAsItStands) {
  struct Case {
    const char* query;
    bool single_table;
    const char* table;
    std::vector<SelectItem> items;
    std::vector<std::string> columns;
  };
  const Case cases[] = {
      {"select bestand from default where username = 'jan'",
       true,
       "default",
       {SelectItem::kColumn},
       {"bestand"}},
      {"select e.*, ttoc(datum,1) as t, code c from elem e where 'x' $ handle .and. !empty(d)",
       true,
       "elem",
       {SelectItem::kAll, SelectItem::kExpression, SelectItem::kColumn},
       {"", "", "code"}},
      {"select a.id from t as a join u as b on a.n = b.code", false, "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    for (const Target target :
         {Target::kUnchanged, Target::kSqliteWithFunctions, Target::kStockSqlite}) {
      const Translation t = TranslateQuery(c.query, target);
      if (target == Target::kUnchanged) {
        EXPECT_EQ(t.plain_sql, c.query);
      }
      EXPECT_EQ(t.single_table, c.single_table);
      EXPECT_EQ(t.table, c.table);
      EXPECT_EQ(t.items, c.items);
      EXPECT_EQ(t.item_columns, c.columns);
    }
  }
  // What no record source may run is refused whoever would run it.
  EXPECT_NE(test_support::ErrorOf([] {
              TranslateQuery("delete from elem", Target::kUnchanged);
            }).find("only a select"),
            std::string::npos);
  EXPECT_NE(test_support::ErrorOf([] {
              TranslateQuery("select 1 from t; delete from t", Target::kUnchanged);
            }).find("only one statement"),
            std::string::npos);
}

TEST(TranslationTest, StockSqliteHasNoneOfTheDialectsFunctions) {
  const Translation t = TranslateQuery(
      "select * from t where between(n, 1, 2) and inlist(n, 3) and 'a' $ txt and empty(d) and "
      "ttoc(d,1) = dtoc(d,1) and n + 1 > 0",
      Target::kStockSqlite);
  for (const char* function : {kBetweenFunction, kContainsFunction, kPlusFunction, "inlist(",
                               "empty(", "ttoc(", "dtoc("}) {
    EXPECT_EQ(t.plain_sql.find(function), std::string::npos) << function << ": " << t.plain_sql;
  }
  // A call that is not complete is refused, not passed on.
  EXPECT_NE(test_support::ErrorOf([] {
              TranslateQuery("select inlist(n) from t", Target::kStockSqlite);
            }).find("inlist is called with 1 arguments"),
            std::string::npos);
}

}  // namespace
}  // namespace arv::dialect
