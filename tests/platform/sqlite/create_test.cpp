/*
 * Checks that CreateDatabase makes a new file from DDL, refuses a path that already holds a
 * database, and leaves no file behind when the DDL fails partway.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/sqlite/create.h"
#include "platform/sqlite/record_sources.h"
#include "src/base/error.h"
#include "src/schema/tables.h"
#include "tests/platform/sqlite/fixture.h"

namespace arv::sqlite {
namespace {

using testing::RawDb;
using testing::TempFolder;

TEST(CreateDatabaseTest, MakesANewFileOnlyAndAllOrNothing) {
  TempFolder folder;
  const std::string file = folder / "freetables.db";
  CreateDatabase(file, schema::FreeTableDdl());
  // A row written by another connection shows whether a second create wiped the file.
  RawDb(file).Exec("insert into \"default\" values ('jan', '/p')");

  // An existing database is never replaced.
  EXPECT_THROW(CreateDatabase(file, schema::FreeTableDdl()), base::Error);
  EXPECT_EQ(RawDb(file).Text("select count(*) from \"default\""), "1");

  // DDL that fails halfway leaves no file behind.
  const std::string broken = folder / "broken.db";
  // The second CREATE repeats table a, so the first statement has already run when the DDL fails.
  EXPECT_THROW(CreateDatabase(broken, "CREATE TABLE a (x);\nCREATE TABLE a (y);\n"), base::Error);
  EXPECT_FALSE(std::filesystem::exists(broken));
}

}  // namespace
}  // namespace arv::sqlite
