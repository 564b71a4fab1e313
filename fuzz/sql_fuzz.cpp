// The SQL dialect through the record sources, on a small real container made
// once in a temporary folder. Input: the query text. Each input gets fresh
// record sources and runs inside a transaction that is rolled back, so no
// query (a DELETE, a DROP) changes what the next one sees. base::Error is a
// fine answer; crashes, undefined behaviour and leaks are not.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/dialect/dialect.h"
#include "platform/sqlite/create.h"
#include "platform/sqlite/record_sources.h"
#include "src/base/error.h"
#include "src/base/variant.h"
#include "src/schema/tables.h"
#include "tests/support/temp_folder.h"

namespace {

namespace base = arv::base;

constexpr char kRows[] = R"sql(
create table t (id integer, name char(10), txt varchar(20), n numeric(6,0), d datetime,
                dd date, b logical, s smallint, r double, m memo);
insert into t values (1, 'Eik', 'a$b', 100, '2024-02-01 09:05:07', '2024-02-01', 1, 0, 1.5, 'm');
insert into t values (2, 'eik  ', 'it''s', 150, '2024-02-01 00:00:00', '', 0, 2, -0.0, NULL);
insert into t values (3, 'Beuk', 'code,100,199)', 199, NULL, NULL, NULL, NULL, 1e300, '');
insert into t values (4, NULL, '   ', 0, '', '2023-12-31', 0, -32768, 0.1, 'lang');
create table bad (id integer, d datetime, dd date, b logical, s smallint, r double, c char(3));
insert into bad values (1, 'not a date', '31-12-2023', 7, 99999, 'x', 'too long');
create table "default" (username char(10), bestand varchar(60));
insert into "default" values ('jan', 'c:\data\jan');
create table u (code numeric(6,0), label varchar(10));
insert into u values (100, 'honderd'), (199, NULL);
create view v as select id, name from t;
insert into elem (handle, kaart, volgnr, code) values ('1A2B', 'noord', 1, 100);
insert into bomen (code, datum, type) values (1, '2024-02-01 09:05:07', 'C');
)sql";

// A query may be as costly as SQLite allows (a join of ten tables, a blob of
// a gigabyte); the fuzzer looks for faults, not for slow queries, so each
// input gets a budget of instructions. Applied to every connection as it is
// opened.
int budget = 0;

int Limit(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
  sqlite3_progress_handler(
      db, 1000, [](void*) -> int { return --budget < 0; }, nullptr);
  return SQLITE_OK;
}

struct Fixture {
  arv::test_support::TempFolder folder;
  std::string connection_text;

  Fixture() {
    const std::string file = (folder / "kolvani.dbc").string();
    arv::sqlite::CreateDatabase(file, arv::schema::ContainerDdl("boomsoort") + kRows);
    connection_text = "Driver={Microsoft Visual FoxPro Driver};UID=;PWD=;SourceDB=" + file +
                      ";SourceType=DBC;Exclusive=No;BackgroundFetch=Yes;Collate=Machine;Null=Yes;"
                      "Deleted=Yes;";
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Limit));
  }
};

void ReadAll(arv::host::RecordSet& records, const base::Locale& locale) {
  records.RecordCount();
  const std::vector<std::string> names = records.FieldNames();
  for (; !records.IsEOF(); records.MoveNext()) {
    for (const std::string& name : names) {
      records.Type(name);
      const base::Variant value = records.Value(name);
      try {
        base::CStr(value, locale);
      } catch (const base::Error&) {
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  budget = 20000;
  const base::Locale& locale = base::Locale::Dutch();
  arv::sqlite::RecordSources sources(locale);
  const std::unique_ptr<arv::host::DataControl> control = sources.CreateDataControl("AdoFuzz");
  control->SetConnectionString(fixture.connection_text);
  control->BeginTrans();
  try {
    control->SetRecordSource(std::string(arv::fuzz::AsText(data, size)));
    control->Refresh();
    ReadAll(*control->Recordset(), locale);
  } catch (const base::Error& e) {
    arv::fuzz::Refused(e.what());
  }
  control->RollbackTrans();
  // The same text as SQLite gets it through its ODBC driver, as it comes.
  try {
    arv::dialect::TranslateQuery(arv::fuzz::AsText(data, size), arv::dialect::Target::kStockSqlite);
  } catch (const base::Error& e) {
    arv::fuzz::Refused(e.what());
  }
  return 0;
}
