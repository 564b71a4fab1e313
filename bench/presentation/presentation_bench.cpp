// The presentation from "Akkoord" to "Klaar!" on a demo installation of
// 10 000 and 100 000 trees (five inspection rows a tree), for "DateProblemen"
// and "DateYear1": the whole run split into its query (the refresh of
// AdoZoek) and its drawing, next to the same query on plain SQLite and the
// bare inserts of as many copies into the drawing, all in the same run.
// Goal: whole <= 2 x (bare query + bare inserts), growing linearly. Then the
// list of the trees a DateProblemen presentation drew: its build, each
// format's file, and the memory beyond the presentation's.
//
//   arv_presentation_bench [--trees N ...] [--repeat R]
//
// Wall-clock medians of R runs (default 3); the drawing is loaded afresh
// before every run and that load is not counted.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/tree_counts.h"
#include "platform/dxf/dxf_cad.h"
#include "platform/lists/tree_list_file.h"
#include "platform/sqlite/record_sources.h"
#include "src/automation/server.h"
#include "tools/demo/demo.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// For an even count this takes the upper of the two middle values: from {1, 2, 3, 4} it returns 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// ---- the seams the benchmark stands in for

class Settings : public arv::host::SettingsStore {
 public:
  // Values are held in memory by key only. The section and application arguments are ignored, and
  // a key never saved reads as an empty string.
  std::string GetSetting(std::string_view, std::string_view, std::string_view key) override {
    const auto it = values_.find(std::string(key));
    return it == values_.end() ? std::string() : it->second;
  }
  void SaveSettings(std::string_view, std::string_view,
                    std::span<const arv::host::Setting> settings) override {
    // A later save of the same key overwrites the earlier value.
    for (const arv::host::Setting& setting : settings) values_[setting.key] = setting.value;
  }

 private:
  std::map<std::string, std::string> values_;
};

// Every text the server shows is recorded, and every question is answered no. Presentation counts
// any message after start-up as a failed run.
class Ui : public arv::host::Windowing {
 public:
  std::vector<std::string> messages;
  void MsgBox(std::string_view text) override { messages.emplace_back(text); }
  bool AskYesNo(std::string_view text) override {
    messages.emplace_back(text);
    return false;
  }
};

class Process : public arv::host::Process {
 public:
  Process(arv::base::DateTime now, std::string folder) : now_(now), folder_(std::move(folder)) {}
  // A fixed clock, so that date-based presentations select the same rows in every repeat.
  arv::base::DateTime Now() override { return now_; }
  std::string ProgramFolder() override { return folder_; }
  bool FileExists(std::string_view path) override { return fs::is_regular_file(fs::path(path)); }
  // Ending the process becomes an exception, so a server that gives up during start-up aborts the
  // measurement instead of the program.
  void EndProcess() override { throw std::runtime_error("the start-up failed"); }

 private:
  arv::base::DateTime now_;
  std::string folder_;
};

// The record sources, with the time their refreshes took.
class TimedControl : public arv::host::DataControl {
 public:
  // spent refers to the factory's refreshing counter, so the TimedSources must outlive every
  // control it hands out. Only Refresh adds time; every other call passes straight through.
  TimedControl(std::unique_ptr<arv::host::DataControl> inner, Clock::duration& spent)
      : inner_(std::move(inner)), spent_(spent) {}
  void SetConnectionString(std::string text) override {
    inner_->SetConnectionString(std::move(text));
  }
  const std::string& ConnectionString() const override { return inner_->ConnectionString(); }
  void SetRecordSource(std::string sql) override { inner_->SetRecordSource(std::move(sql)); }
  const std::string& RecordSource() const override { return inner_->RecordSource(); }
  void Refresh() override {
    const auto start = Clock::now();
    inner_->Refresh();
    spent_ += Clock::now() - start;
  }
  arv::host::RecordSet* Recordset() override { return inner_->Recordset(); }
  void BeginTrans() override { inner_->BeginTrans(); }
  void CommitTrans() override { inner_->CommitTrans(); }
  void RollbackTrans() override { inner_->RollbackTrans(); }

 private:
  std::unique_ptr<arv::host::DataControl> inner_;
  Clock::duration& spent_;
};

class TimedSources : public arv::host::RecordSourceFactory {
 public:
  TimedSources() : inner_(arv::base::Locale::Dutch()) {}
  // Every control the server creates is wrapped, so refreshing sums the refreshes of all of them.
  std::unique_ptr<arv::host::DataControl> CreateDataControl(std::string_view name) override {
    return std::make_unique<TimedControl>(inner_.CreateDataControl(name), refreshing);
  }
  Clock::duration refreshing{};

 private:
  arv::sqlite::RecordSources inner_;
};

// The drawing, with a count of the block references inserted into it.
class CountingDocument : public arv::host::CadDocument {
 public:
  explicit CountingDocument(std::shared_ptr<arv::host::CadDocument> inner)
      : inner_(std::move(inner)) {}
  arv::base::Variant GetVariable(std::string_view name) override {
    return inner_->GetVariable(name);
  }
  arv::host::CadLayers& Layers() override { return inner_->Layers(); }
  arv::host::CadSelectionSets& SelectionSets() override { return inner_->SelectionSets(); }
  std::shared_ptr<arv::host::CadEntity> HandleToObject(std::string_view handle) override {
    return inner_->HandleToObject(handle);
  }
  std::shared_ptr<arv::host::CadEntity> InsertBlock(const arv::host::Point3& point,
                                                    std::string_view block, double x_scale,
                                                    double y_scale, double z_scale,
                                                    double rotation) override {
    // Counts every insert made through this document since it was built, start-up included.
    ++inserted;
    return inner_->InsertBlock(point, block, x_scale, y_scale, z_scale, rotation);
  }
  void SendCommand(std::string_view command) override { inner_->SendCommand(command); }
  void Prompt(std::string_view text) override { inner_->Prompt(text); }
  void Activate() override { inner_->Activate(); }
  long long inserted = 0;

 private:
  std::shared_ptr<arv::host::CadDocument> inner_;
};

class CountingCad : public arv::host::CadHost, public arv::host::CadApplication {
 public:
  // The real document is wrapped once, and ActiveDocument always hands out this same wrapper, so
  // every insert the server makes is counted in one place.
  explicit CountingCad(arv::dxf::DxfCad& cad)
      : document(std::make_shared<CountingDocument>(
            cad.GetObject("AutoCAD.Application")->ActiveDocument())) {}
  std::shared_ptr<arv::host::CadApplication> GetObject(std::string_view) override {
    // An aliasing pointer with no owner: releasing it never deletes this, so the CountingCad must
    // outlive the server. In Presentation it is declared before the server, so it is destroyed
    // after it.
    return std::shared_ptr<arv::host::CadApplication>(std::shared_ptr<void>(), this);
  }
  std::shared_ptr<arv::host::CadDocument> ActiveDocument() override { return document; }
  std::shared_ptr<CountingDocument> document;
};

// ---- one measured run of each kind

struct Figures {
  double whole = 0;    // "Akkoord" to "Klaar!"
  double query = 0;    // of which the refresh of AdoZoek
  long long rows = 0;  // rows the query gave
  long long copies = 0;
};

// Afterwards, `then` gets the server with the presentation's state.
using Then = std::function<void(arv::automation::Server&, arv::host::Windowing&)>;

// One run in order: start the server with the word, fail on any start-up message, zero the refresh
// time so start-up queries are left out, click OK on frmBoomColors, then time from the click until
// the prompt "Klaar!".
Figures Presentation(const arv::demo::Result& demo, const std::string& word,
                     const Then& then = nullptr) {
  arv::dxf::DxfCad cad(demo.drawing);
  cad.SetLoginName(demo.login);
  Clock::time_point done{};
  // done keeps its default value unless "Klaar!" is prompted, which is how the check after the
  // click spots a run that stopped early.
  cad.SetPromptSink([&](std::string_view text) {
    if (text == "Klaar!\n") done = Clock::now();
  });
  Settings settings;
  Ui ui;
  // The server's clock reads ten hours after the demo's day.
  Process process(arv::base::DateAdd("h", 10, demo.today), demo.program_folder.string());
  TimedSources sources;
  CountingCad counting(cad);
  arv::automation::Server server(
      {counting, settings, ui, process, sources, arv::base::Locale::Dutch()});
  server.StartArvelon(word);
  if (!ui.messages.empty()) throw std::runtime_error("start-up said: " + ui.messages.front());

  sources.refreshing = {};
  const auto start = Clock::now();
  server.Events().Click(server.frmBoomColors().cmdOK);
  if (done == Clock::time_point{}) {
    throw std::runtime_error(word + " ended without \"Klaar!\"" +
                             (ui.messages.empty() ? "" : ": " + ui.messages.front()));
  }
  Figures f;
  f.whole = Seconds(done - start);
  f.query = Seconds(sources.refreshing);
  // The row count is read from AdoZoek's recordset as the presentation left it.
  f.rows = server.State().AdoZoek->Recordset()->RecordCount();
  f.copies = counting.document->inserted;
  // then runs while the drawing, server and sources of this run are still alive, before they are
  // destroyed on return.
  if (then) then(server, ui);
  return f;
}

// kB of this process's resident memory: now, or at its peak since the peak
// was last reset.
long long ResidentKb(const char* field) {
  // Returns -1 when the file cannot be opened or has no such line; if several lines match, the
  // last one wins. atoll skips the spaces after the field name and stops at " kB".
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long long kb = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, field, std::strlen(field)) == 0)
      kb = std::atoll(line + std::strlen(field));
  }
  std::fclose(status);
  return kb;
}

// Writing "5" to clear_refs asks Linux to reset VmHWM to the current resident size, so a later
// VmHWM reading is the peak from this point on. If the file cannot be opened, nothing is reset.
void ResetPeak() {
  if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
}

// The list of the trees a presentation drew: built from the container, and
// written as each format, with the memory it took beyond what the
// presentation holds.
struct ListFigures {
  long long rows = 0;
  double build = 0, csv = 0, xlsx = 0;
  long long peak_kb = 0;
};

// The build and both writes run inside then, on the state of a finished DateProblemen
// presentation. peak_kb is VmHWM afterwards minus VmRSS before, so it leaves out what the
// presentation already held.
ListFigures MeasureList(const arv::demo::Result& demo, const fs::path& folder) {
  ListFigures f;
  Presentation(
      demo, "DateProblemen", [&](arv::automation::Server& server, arv::host::Windowing& ui) {
        ResetPeak();
        const long long before = ResidentKb("VmRSS:");
        auto start = Clock::now();
        const arv::presentation::TreeList list =
            arv::presentation::BuildTreeList(server.State(), arv::base::Locale::Dutch(), ui);
        f.build = Seconds(Clock::now() - start);
        f.rows = static_cast<long long>(list.rows.size());
        start = Clock::now();
        arv::lists::WriteTreeList(folder / "lijst.csv", list, arv::base::Locale::Dutch());
        f.csv = Seconds(Clock::now() - start);
        start = Clock::now();
        arv::lists::WriteTreeList(folder / "lijst.xlsx", list, arv::base::Locale::Dutch());
        f.xlsx = Seconds(Clock::now() - start);
        f.peak_kb = ResidentKb("VmHWM:") - before;
      });
  return f;
}

// The query of the word in SQLite's own words, every value of every row read.
// The dialect's empty() is false for NULL, so NULL dates pass as they do
// there.
std::string PlainQuery(const std::string& word) {
  // The map number is pasted into the SQL as a literal. between includes both ends, so codes 100
  // through 199 qualify.
  const std::string where = " where e.kaart = '" + std::string(arv::demo::kMapNumber) +
                            "' and e.code between 100 and 199";
  // The left join keeps elements that have no matching tree row, with urgentie read from the
  // element itself.
  if (word == "DateProblemen") {
    return "select e.handle, e.code, e.urgentie from elem as e left join bomen as b on e.volgnr "
           "= b.code and e.laststatus = b.datum" +
           where;
  }
  // rtrim(NULL) <> '' yields NULL in SQLite, not true, so the explicit is-null test is what lets
  // rows without a last inspection date through.
  return "select e.handle, e.code, e.lastcontr, e.cycle_length, e.cycle_unit from elem as e" +
         where +
         " and (e.lastcontr is null or rtrim(e.lastcontr) <> '') and e.cycle_length > 0 and "
         "e.cycle_unit > 0";
}

struct Plain {
  double seconds = 0;
  std::vector<std::string> handles;
};

// The timer starts after the container is opened, so it covers preparing, stepping and reading
// every value. Handles from column 0 are kept for the row-count check and for BareInserts.
Plain PlainSelect(const arv::demo::Result& demo, const std::string& word) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(demo.container.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    throw std::runtime_error("cannot open the container");
  }
  Plain plain;
  const auto start = Clock::now();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, PlainQuery(word).c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
  const int columns = sqlite3_column_count(statement);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    plain.handles.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    for (int c = 1; c < columns; ++c) {
      // Each value is fetched in the form it is stored, so SQLite does the work a real reader
      // would, without the cost of converting between types.
      if (sqlite3_column_type(statement, c) == SQLITE_TEXT) {
        sqlite3_column_text(statement, c);
      } else {
        sqlite3_column_double(statement, c);
      }
    }
  }
  sqlite3_finalize(statement);
  plain.seconds = Seconds(Clock::now() - start);
  sqlite3_close(db);
  return plain;
}

// `count` copies of the first symbols of `handles`, the way DrawBoom makes
// one, straight on the CAD seam.
double BareInserts(const arv::demo::Result& demo, const std::vector<std::string>& handles,
                   long long count) {
  // A fresh DxfCad on the unchanged drawing for each call. The presentation layer is added before
  // the timer starts, so only the lookups and inserts are timed.
  arv::dxf::DxfCad cad(demo.drawing);
  const auto document = cad.GetObject("AutoCAD.Application")->ActiveDocument();
  document->Layers().Add(arv::demo::kPresentationLayer);
  const auto start = Clock::now();
  // Stops after count copies or at the end of handles, whichever comes first.
  for (long long i = 0; i < count && i < static_cast<long long>(handles.size()); ++i) {
    const auto symbol = document->HandleToObject(handles[static_cast<std::size_t>(i)]);
    if (!symbol) throw std::runtime_error("no symbol " + handles[static_cast<std::size_t>(i)]);
    const arv::host::Point3 at = symbol->InsertionPoint();
    const auto copy = document->InsertBlock({at.x, at.y, 0}, arv::demo::kTreeBlock, 1, 1, 1, 0);
    copy->SetLayer(arv::demo::kPresentationLayer);
    copy->SetColor(1 + static_cast<int>(i % 6));
    copy->Update();
  }
  return Seconds(Clock::now() - start);
}

struct Row {
  long long trees;
  std::string word;
  long long rows;
  long long copies;
  double whole, query, drawing, plain, inserts;
};

}  // namespace

int main(int argc, char** argv) {
  const std::optional<arv::bench::TreeCounts> counts = arv::bench::ParseTreeCounts(argc, argv);
  if (!counts) return 2;
  const std::vector<long long>& sizes = counts->trees;
  const int repeat = counts->repeat;

  const fs::path folder = arv::bench::FreshFolder("arv-presentation-bench");
  if (folder.empty()) return 1;
  std::vector<Row> table;
  std::vector<std::pair<long long, ListFigures>> lists;
  try {
    for (const long long trees : sizes) {
      arv::demo::Options options;
      options.root = folder / std::to_string(trees);
      options.trees = trees;
      // Five inspection rows for each tree.
      options.rows = 5 * trees;
      options.today = arv::base::DateTime::FromParts(2024, 3, 9);
      options.login = "bench";
      const auto made = Clock::now();
      const arv::demo::Result demo = arv::demo::Generate(options);
      std::printf("%lld trees, %lld inspections and measures made in %.1f s\n", demo.trees,
                  demo.inspections + demo.measures, Seconds(Clock::now() - made));
      std::fflush(stdout);

      for (const std::string word : {"DateProblemen", "DateYear1"}) {
        std::vector<double> whole, query, plain, inserts;
        Row row{trees, word, 0, 0, 0, 0, 0, 0, 0};
        // Each repeat runs the presentation, then the plain query, then the bare inserts. A plain
        // row count that differs from the system's aborts the whole benchmark. The inserts make
        // f.copies copies, as many as the presentation drew.
        for (int r = 0; r < repeat; ++r) {
          const Figures f = Presentation(demo, word);
          whole.push_back(f.whole);
          query.push_back(f.query);
          row.rows = f.rows;
          const Plain p = PlainSelect(demo, word);
          plain.push_back(p.seconds);
          if (static_cast<long long>(p.handles.size()) != f.rows) {
            throw std::runtime_error(word + ": the plain query gave " +
                                     std::to_string(p.handles.size()) + " rows, the system " +
                                     std::to_string(f.rows));
          }
          row.copies = f.copies;
          inserts.push_back(BareInserts(demo, p.handles, f.copies));
        }
        row.whole = Median(whole);
        row.query = Median(query);
        // The drawing time is the median whole minus the median query, not the median of the
        // per-run differences.
        row.drawing = row.whole - row.query;
        row.plain = Median(plain);
        row.inserts = Median(inserts);
        table.push_back(row);
      }
      // The list is measured once for each size, after the repeats, with a presentation of its
      // own.
      lists.emplace_back(trees, MeasureList(demo, folder));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "arv_presentation_bench: %s\n", e.what());
    // The temporary folder is removed on failure as well.
    fs::remove_all(folder);
    return 1;
  }
  fs::remove_all(folder);

  std::printf("\n%-8s %-14s %7s %7s | %8s %8s %8s | %8s %8s | %5s\n", "trees", "word", "rows",
              "copies", "whole s", "query s", "draw s", "plain s", "insert s", "ratio");
  for (const Row& r : table) {
    // The ratio sets the whole run against the plain query plus the bare inserts: 1.0 means no
    // time beyond those two.
    std::printf("%-8lld %-14s %7lld %7lld | %8.3f %8.3f %8.3f | %8.3f %8.3f | %5.2f\n", r.trees,
                r.word.c_str(), r.rows, r.copies, r.whole, r.query, r.drawing, r.plain, r.inserts,
                r.whole / (r.plain + r.inserts));
  }
  std::printf("\nratio = whole / (plain query + bare inserts); goal <= 2.\n");
  std::printf("\nThe list of a DateProblemen presentation:\n%-8s %7s | %8s %8s %8s | %9s\n",
              "trees", "rows", "build s", "csv s", "xlsx s", "peak MB");
  for (const auto& [trees, l] : lists) {
    std::printf("%-8lld %7lld | %8.3f %8.3f %8.3f | %9.1f\n", trees, l.rows, l.build, l.csv, l.xlsx,
                static_cast<double>(l.peak_kb) / 1024.0);
  }
  // Each pair of sizes for the same word is compared. For 10000 and 100000 trees this prints "10x
  // the trees took ...x the time"; the tree counts are divided as integers.
  for (const Row& big : table) {
    for (const Row& small : table) {
      if (small.word == big.word && small.trees < big.trees) {
        std::printf("%s: %lldx the trees took %.1fx the time\n", big.word.c_str(),
                    big.trees / small.trees, big.whole / small.whole);
      }
    }
  }
  return 0;
}
