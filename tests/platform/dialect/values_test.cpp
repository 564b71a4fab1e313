/*
 * Checks two conversions of the dialect: a declared SQL column type to a host field kind with a
 * width, and a date-time to the text it is stored as, which must parse back to the same value.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/dialect/values.h"
#include "src/host/records.h"

namespace arv::dialect {
namespace {

TEST(ValuesTest, DeclaredTypesGiveTheFieldTypes) {
  struct Case {
    const char* declared;
    int type;
    int width;
  };
  // Only character kinds carry a width, taken from the parentheses or 1 for a bare CHAR; case and
  // inner spaces do not matter, and an empty declaration gives a varying character kind with no
  // width.
  const Case cases[] = {
      {"CHAR(10)", host::kFieldChar, 10},
      {"char ( 24 )", host::kFieldChar, 24},
      {"CHAR", host::kFieldChar, 1},
      {"varchar(10)", host::kFieldVarChar, 10},
      {"character varying(5)", host::kFieldVarChar, 5},
      {"TEXT", host::kFieldLongVarChar, -1},
      {"memo", host::kFieldLongVarChar, -1},
      {"SMALLINT", host::kFieldSmallInt, -1},
      {"INT", host::kFieldInteger, -1},
      {"bigint", host::kFieldInteger, -1},
      {"numeric(6,0)", host::kFieldNumeric, -1},
      {"DECIMAL(8,2)", host::kFieldNumeric, -1},
      {"double", host::kFieldDouble, -1},
      {"REAL", host::kFieldDouble, -1},
      {"FLOAT", host::kFieldDouble, -1},
      {"DATETIME", host::kFieldDbTimeStamp, -1},
      {"timestamp", host::kFieldDbTimeStamp, -1},
      {"DATE", host::kFieldDbDate, -1},
      {"LOGICAL", host::kFieldBoolean, -1},
      {"boolean", host::kFieldBoolean, -1},
      {"", host::kFieldVarChar, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    const ColumnKind kind = KindOfDeclaredType(c.declared);
    EXPECT_EQ(kind.type, c.type);
    EXPECT_EQ(kind.width, c.width);
  }
}

TEST(ValuesTest, StoredDateTimes) {
  using base::DateTime;
  // Year 987 shows that years are written with four digits, zero-padded.
  const DateTime t = DateTime::FromParts(987, 6, 5, 4, 3, 2);
  EXPECT_EQ(StoredDateTime(t), "0987-06-05 04:03:02");
  EXPECT_EQ(StoredDate(t), "0987-06-05");
  const auto read = base::ParseYearFirst(StoredDateTime(t), base::YearFirstForm::kStored);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->value, t);
}

}  // namespace
}  // namespace arv::dialect
