// Refreshing a 100 000-row select from elem through the record sources and
// reading every field, against a plain sqlite3_step loop over the same
// statement: the SQLite adapter, and the ODBC adapter over the SQLite ODBC
// driver on the same file, in one run. Prints the ratios to the plain loop at
// the end (goal for the SQLite adapter: at most 1.2).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/odbc/record_sources.h"
#include "platform/sqlite/create.h"
#include "platform/sqlite/record_sources.h"
#include "src/schema/tables.h"

namespace {

// Every benchmark compares its row count with kRows, so a run that reads any other number of rows
// is marked with an error.
constexpr int kRows = 100'000;
constexpr char kQuery[] = "select * from elem";

// A container with kRows filled elem rows, made once per run.
class Fixture {
 public:
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "arv-bench-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so afterwards pattern holds the new folder's
    // name; without a folder there is no file to measure, so the run stops.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    file_ = (folder_ / "kolvani.dbc").string();
    // CreateDatabase lays down the container schema first; the inserts below fill its elem table.
    arv::sqlite::CreateDatabase(file_, arv::schema::ContainerDdl("soort"));
    sqlite3* db = nullptr;
    sqlite3_open(file_.c_str(), &db);
    // All inserts go into one transaction, so the 100 000 rows are committed once rather than once
    // per row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    // ?1 is bound once and used three times: handle gets the row number in hexadecimal (row 255
    // gives 'FF'), volgnr the number itself, and locatieoms appends it to the street text; the
    // other columns are the same in every row.
    sqlite3_prepare_v2(db,
                       "insert into elem (handle, kaart, volgnr, code, wijk, objec, locatieoms,"
                       " soort, jaar, cycle_length, cycle_unit, kdiameter, b_omtrek, hoogte,"
                       " inventid, bijzonderh, verplant, conditie, urgentie, gevaar, risico,"
                       " lastcontr, lastmaatr, laststatus, mutuser, mutdatum) values (printf('%X',"
                       " ?1), '7', ?1, 150, 3, 12, 'Dorpsstraat ' || ?1, 'Quercus robur', 1980, 3,"
                       " 1, '4-6 m', '80-100', 12.5, 'Eigen', 'geen', 0, 'Goed', 2, 1, 1,"
                       " '2024-02-01 09:05:07', NULL, '2024-02-01 09:05:07', 'jan',"
                       " '2024-02-02 10:00:00')",
                       -1, &insert, nullptr);
    for (int i = 1; i <= kRows; ++i) {
      sqlite3_bind_int(insert, 1, i);
      sqlite3_step(insert);
      // Resetting lets the one prepared statement be stepped again with the next binding.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ~Fixture() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ec);
  }
  const std::string& File() const { return file_; }

 private:
  std::filesystem::path folder_;
  std::string file_;
};

Fixture& Data() {
  // The folder and file are built on the first call and removed at program exit.
  static Fixture fixture;
  return fixture;
}

enum class Adapter { kSqlite, kOdbc };

std::unique_ptr<arv::host::RecordSourceFactory> Sources(Adapter adapter) {
  if (adapter == Adapter::kSqlite) {
    // Both adapters get the Dutch locale, so the results differ only in the path by which they
    // reach the file.
    return std::make_unique<arv::sqlite::RecordSources>(arv::base::Locale::Dutch());
  }
  arv::odbc::Options options;
  options.sqlite_driver = ARV_SQLITE_ODBC_DRIVER;
  return std::make_unique<arv::odbc::RecordSources>(arv::base::Locale::Dutch(), options);
}

// A data control on the container, holding the query, as the server sets one up.
std::unique_ptr<arv::host::DataControl> ElemControl(arv::host::RecordSourceFactory& sources) {
  auto control = sources.CreateDataControl("AdoElem");
  // SourceDB names the fixture's file; calling Data() here builds it if no earlier call did.
  control->SetConnectionString(
      "Driver={Microsoft Visual FoxPro Driver};UID=;PWD=;SourceDB=" + Data().File() +
      ";SourceType=DBC;Exclusive=No;BackgroundFetch=Yes;Collate=Machine;Null=Yes;Deleted=Yes;");
  control->SetRecordSource(kQuery);
  return control;
}

void BM_RecordSources(benchmark::State& state, Adapter adapter) {
  // The factory and control are made outside the timed loop, so only refreshing and reading are
  // measured.
  const auto sources = Sources(adapter);
  const auto control = ElemControl(*sources);
  for (auto _ : state) {
    control->Refresh();
    arv::host::RecordSet& rs = *control->Recordset();
    // The names are taken once per refresh and reused for every row, as the plain loop reuses its
    // column count.
    const std::vector<std::string> names = rs.FieldNames();
    std::size_t fields = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      for (const std::string& name : names) {
        // DoNotOptimize keeps each fetched value from being discarded as unused.
        benchmark::DoNotOptimize(rs.Value(name));
        ++fields;
      }
    }
    if (rs.RecordCount() != kRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(fields);
  }
}

// The refresh alone, to tell its share from that of reading the fields.
void BM_RefreshOnly(benchmark::State& state, Adapter adapter) {
  const auto sources = Sources(adapter);
  const auto control = ElemControl(*sources);
  for (auto _ : state) {
    control->Refresh();
    // Its time set against BM_RecordSources shows how much of that run goes to reading the fields.
    if (control->Recordset()->RecordCount() != kRows) state.SkipWithError("wrong row count");
  }
}

void BM_PlainStep(benchmark::State& state) {
  sqlite3* db = nullptr;
  // The file is opened read-only and without SQLite's per-connection mutex, enough for this
  // single-threaded loop.
  sqlite3_open_v2(Data().File().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    // The statement is prepared anew in every iteration, just as each refresh runs the query
    // again.
    sqlite3_prepare_v2(db, kQuery, -1, &st, nullptr);
    const int columns = sqlite3_column_count(st);
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < columns; ++i) {
        // Each column is fetched by its stored type; text is copied into a std::string, and NULL
        // and blob columns are not read.
        switch (sqlite3_column_type(st, i)) {
          case SQLITE_INTEGER:
            benchmark::DoNotOptimize(sqlite3_column_int64(st, i));
            break;
          case SQLITE_FLOAT:
            benchmark::DoNotOptimize(sqlite3_column_double(st, i));
            break;
          case SQLITE_TEXT:
            benchmark::DoNotOptimize(
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                            static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
            break;
          default:
            break;
        }
      }
      ++rows;
    }
    sqlite3_finalize(st);
    if (rows != kRows) state.SkipWithError("wrong row count");
  }
  sqlite3_close(db);
}

// BENCHMARK_CAPTURE names a run after the function and the label, such as BM_RecordSources/sqlite,
// the names main looks up.
BENCHMARK(BM_PlainStep)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecordSources, sqlite, Adapter::kSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RefreshOnly, sqlite, Adapter::kSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecordSources, odbc, Adapter::kOdbc)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RefreshOnly, odbc, Adapter::kOdbc)->Unit(benchmark::kMillisecond);

// Keeps the CPU time per iteration of every run so the ratio of the medians
// can be printed; CPU time, because the machine is shared with other builds
// (run with --benchmark_repetitions=N for a steadier figure).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) {
        // Only RT_Iteration runs are kept, so the mean, median and stddev rows that repetitions
        // add are not counted as runs.
        times[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Median(const std::string& name) {
    std::vector<double>& t = times[name];
    if (t.empty()) return 0;
    std::sort(t.begin(), t.end());
    // For an even count this is the upper middle: times {4, 5, 7, 9} give t[2], which is 7.
    return t[t.size() / 2];
  }
  std::map<std::string, std::vector<double>> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Building the fixture before any benchmark keeps its cost out of every timed run.
  Data();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double plain = reporter.Median("BM_PlainStep");
  const double ours = reporter.Median("BM_RecordSources/sqlite");
  const double odbc = reporter.Median("BM_RecordSources/odbc");
  // A median of 0, as for a benchmark left out by --benchmark_filter, means its ratio line is not
  // printed.
  if (plain > 0 && ours > 0) {
    std::cout << "ratio SQLite record sources / plain sqlite3_step (median CPU time): "
              << ours / plain << " (goal: at most 1.2)\n";
  }
  if (plain > 0 && odbc > 0) {
    std::cout << "ratio ODBC record sources / plain sqlite3_step (median CPU time): "
              << odbc / plain << "\n";
  }
  benchmark::Shutdown();
  return 0;
}
