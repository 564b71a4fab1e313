// The SQLite files of the installation, written straight through SQLite's
// own interface in one transaction each: the record sources of the add-on
// are for reading and editing single rows, not for loading half a million.
#include <sqlite3.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialect/connection_text.h"
#include "platform/dialect/values.h"
#include "platform/sqlite/create.h"
#include "src/base/error.h"
#include "src/schema/sql_text.h"
#include "src/schema/tables.h"
#include "tools/demo/data.h"
#include "tools/demo/writers.h"

namespace arv::demo {

namespace {

namespace s = arv::schema;

// Opens an existing SQLite file and starts one transaction at once; every write goes into it until
// Commit. Closing without Commit, as happens when an exception unwinds, leaves nothing committed,
// since SQLite rolls back an open transaction on close.
class Database {
 public:
  explicit Database(const std::filesystem::path& file) : file_(file.string()) {
    // No create flag: the file must already exist, made by CreateDatabase, or opening fails here.
    if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      Fail("cannot open");
    }
    // A file half written is thrown away anyway; nothing to sync meanwhile.
    Exec("PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY; BEGIN");
  }
  ~Database() { sqlite3_close_v2(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      // sqlite3_exec may leave the message unset, hence "?".
      const std::string message = error != nullptr ? error : "?";
      sqlite3_free(error);
      throw base::Error("cannot fill " + file_ + ": " + message);
    }
  }
  void Commit() { Exec("COMMIT"); }

  // db_ stays null only when SQLite could not allocate a handle, so sqlite3_errmsg is not called
  // then.
  [[noreturn]] void Fail(const std::string& what) const {
    throw base::Error("cannot fill " + file_ + ": " + what + ": " +
                      (db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory"));
  }

  sqlite3* handle() const { return db_; }

 private:
  std::string file_;
  sqlite3* db_ = nullptr;
};

// One prepared insert, its values bound in column order.
class Insert {
 public:
  // Builds the statement from quoted names with one placeholder per column; two columns give "?,
  // ?". Values must then be bound in exactly this column order.
  Insert(Database& db, std::string_view table, const std::vector<std::string>& columns) : db_(db) {
    std::string sql = "INSERT INTO " + s::QuoteName(table) + " (";
    std::string values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      sql += (i != 0 ? ", " : "") + s::QuoteName(columns[i]);
      values += i != 0 ? ", ?" : "?";
    }
    sql += ") VALUES (" + values + ")";
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
      db.Fail("cannot prepare " + sql);
    }
  }
  ~Insert() { sqlite3_finalize(statement_); }
  Insert(const Insert&) = delete;
  Insert& operator=(const Insert&) = delete;

  // Never NULL: an empty view may have no data at all, which SQLite binds as NULL.
  Insert& Text(std::string_view text) {
    // at_ is incremented first because SQLite numbers parameters from 1; SQLITE_TRANSIENT makes
    // SQLite copy the text, so the view may end before Run.
    Check(sqlite3_bind_text(statement_, ++at_, text.empty() ? "" : text.data(),
                            static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Insert& Number(long long value) {
    Check(sqlite3_bind_int64(statement_, ++at_, value));
    return *this;
  }
  Insert& Real(double value) {
    Check(sqlite3_bind_double(statement_, ++at_, value));
    return *this;
  }
  // An absent moment is stored as NULL; a present one as text in the stored date-time form of
  // dialect::StoredDateTime.
  Insert& Moment(const std::optional<base::DateTime>& value) {
    if (!value) {
      Check(sqlite3_bind_null(statement_, ++at_));
      return *this;
    }
    return Text(dialect::StoredDateTime(*value));
  }
  // The step must end with SQLITE_DONE; reset plus at_ = 0 readies the statement for the next row,
  // whose values are bound again from the first parameter.
  void Run() {
    if (sqlite3_step(statement_) != SQLITE_DONE) db_.Fail("cannot insert");
    sqlite3_reset(statement_);
    at_ = 0;
  }

 private:
  // at_ has already been incremented, so the number in the message is the 1-based parameter that
  // failed.
  void Check(int rc) {
    if (rc != SQLITE_OK) db_.Fail("cannot bind value " + std::to_string(at_));
  }

  Database& db_;
  sqlite3_stmt* statement_ = nullptr;
  int at_ = 0;
};

void WriteConfiguration(Database& db) {
  using namespace s;
  Insert(db, bconfig::kTable,
         {bconfig::username, bconfig::felem, bconfig::soort, bconfig::kdiamlist, bconfig::nomtrek,
          bconfig::omtreklist, bconfig::inventid, bconfig::cnaam, bconfig::ctype, bconfig::conditie,
          bconfig::aanbev})
      .Text("beheer")
      .Text(kElementFilter)
      .Text(kSpeciesTable)
      .Text(data::kCrownDiameters)
      .Number(1)
      .Text(data::kGirths)
      .Text(data::kInventories)
      .Text(data::kInspectors)
      .Text(data::kOrganisations)
      .Text(data::kConditions)
      .Text(data::kRecommendations)
      .Run();
  // Settings in one text separated by carriage returns.
  Insert(db, init::kTable, {init::msettings})
      .Text(std::string("mode=1\rlayer_p=") + kPresentationLayer + "\rtekst_h=2.5")
      .Run();
  // The shrubs' group comes first: only the element filter's range may
  // decide which feature is the tree's.
  Insert groups(db, groep::kTable, {groep::so_code, groep::kenmerk});
  // Code 50 belongs to feature 9, the shrubs; 110, 120 and 130 to feature 12, the trees.
  for (const auto& [code, feature] : {std::pair{50, "9"}, {110, "12"}, {120, "12"}, {130, "12"}}) {
    groups.Number(code).Text(feature).Run();
  }
  Insert features(db, kenmerk::kTable, {kenmerk::nummer, kenmerk::layer, kenmerk::blockname});
  features.Text("9").Text(kShrubLayer).Text(kShrubBlock).Run();
  features.Text("12").Text(kTreeLayer).Text(kTreeBlock).Run();
  Insert maps(db, kaart::kTable, {kaart::path, kaart::nummer});
  maps.Text(kDrawingName).Text(kMapNumber).Run();
  // A second map row registers another drawing under kOtherMapNumber.
  maps.Text("Noord.dxf").Text(kOtherMapNumber).Run();

  Insert districts(db, wijk::kTable, {wijk::nummer, wijk::roepnaam});
  Insert neighbourhoods(db, objec::kTable, {objec::nummer, objec::roepnaam, objec::wijk});
  // Each neighbourhood row carries its district's number, linking objec to wijk.
  for (const data::District& district : data::Districts()) {
    districts.Number(district.nummer).Text(district.name).Run();
    for (const data::Neighbourhood& n : district.neighbourhoods) {
      neighbourhoods.Number(n.nummer).Text(n.name).Number(district.nummer).Run();
    }
  }
  Insert urgencies(db, urgentie::kTable, {urgentie::id, urgentie::name_});
  // Urgency ids 1 to 5 take kUrgencies[0] to kUrgencies[4].
  for (int code = 1; code <= 5; ++code)
    urgencies.Number(code).Text(data::kUrgencies[code - 1]).Run();

  Insert species(db, kSpeciesTable, {soort::nummer, soort::omschrijf});
  // Tree species, then shrub species, into the one table named kSpeciesTable.
  for (const auto* list : {&data::TreeSpecies(), &data::ShrubSpecies()}) {
    for (const data::Species& one : *list) species.Text(one.code).Text(one.description).Run();
  }
}

// Column order: twelve fixed columns, the defect boxes of each part, the defect texts of each
// part, then the unedited texts and numbers. WriteContainer binds in exactly this order, so a
// change here needs the same change there.
std::vector<std::string> BomenColumns() {
  using namespace s::bomen;
  std::vector<std::string> columns = {code,    datum, type,     controleur, ctype,  aanbev,
                                      oorzaak, maatr, conditie, urgentie,   gevaar, risico};
  for (const DefectPart& part : kDefectParts) {
    for (int n : part.boxes) columns.push_back(Defect(part.name, n));
  }
  for (const DefectPart& part : kDefectParts) {
    for (int n : part.texts) columns.push_back(DefectText(part.name, n));
  }
  for (const char* name : kUneditedTexts) columns.push_back(name);
  for (const char* name : kUneditedNumbers) columns.push_back(name);
  return columns;
}

}  // namespace

void WriteUsers(const std::filesystem::path& file, std::string_view login,
                const std::filesystem::path& project) {
  // Creates the free-table store first, since Database only opens files that exist.
  sqlite::CreateDatabase(file.string(), s::FreeTableDdl());
  Database db(file);
  Insert users(db, s::users::kTable, {s::users::username, s::users::bestand});
  users.Text(login).Text(project.string()).Run();
  // A colleague whose project is not filled in yet.
  if (login != "gast") users.Text("gast").Text("").Run();
  db.Commit();
}

// For each element its bomen rows go in first, then its elem row, all in one transaction committed
// at the end; the counts feed the generator's summary.
ContainerCounts WriteContainer(const std::filesystem::path& file, const Town& town,
                               std::uint64_t seed, base::DateTime today) {
  sqlite::CreateDatabase(file.string(), s::ContainerDdl(kSpeciesTable));
  Database db(file);
  WriteConfiguration(db);

  using namespace s::elem;
  Insert elements(
      db, kTable,
      {handle,        kaart,      volgnr,       code,       wijk,      objec,    locatieoms,
       kSpeciesTable, jaar,       cycle_length, cycle_unit, kdiameter, b_omtrek, hoogte,
       inventid,      bijzonderh, verplant,     conditie,   urgentie,  gevaar,   risico,
       lastcontr,     lastmaatr,  laststatus,   mutuser,    mutdatum});
  const std::vector<std::string> bomen_columns = BomenColumns();
  Insert rows(db, s::bomen::kTable, bomen_columns);

  ContainerCounts counts;
  // Twenty characters hold the up to 16 hex digits of a 64-bit handle plus the terminator.
  char handle_text[20];
  for (const Element& element : town.elements) {
    const ElementRecord record = MakeRecord(element, seed, today);
    for (const BomenRow& row : record.rows) {
      rows.Number(element.volgnr)
          .Moment(row.datum)
          .Text(std::string_view(&row.type, 1))
          .Text(row.controleur)
          .Text(row.ctype)
          .Text(row.aanbev)
          .Text(row.oorzaak)
          .Text(row.maatr)
          .Text(row.conditie)
          .Number(row.urgentie)
          .Number(row.gevaar)
          .Number(row.risico);
      for (int defect : row.defects) rows.Number(defect);
      for (std::string_view text : row.defect_texts) rows.Text(text);
      // Columns the generator leaves untouched still need a value each: empty text or 0.
      for (std::size_t i = 0; i < std::size(s::bomen::kUneditedTexts); ++i) rows.Text("");
      for (std::size_t i = 0; i < std::size(s::bomen::kUneditedNumbers); ++i) rows.Number(0);
      rows.Run();
      // Type 'C' counts as an inspection; any other type as a measure.
      ++(row.type == 'C' ? counts.inspections : counts.measures);
    }
    // Only trees on kMapNumber without any row count as never inspected; shrubs and trees of the
    // other map are left out.
    if (!element.shrub && std::string_view(element.kaart) == kMapNumber && record.rows.empty()) {
      ++counts.never_inspected;
    }
    // Upper-case hex without leading zeros: handle 255 becomes "FF".
    std::snprintf(handle_text, sizeof handle_text, "%llX",
                  static_cast<unsigned long long>(element.handle));
    elements.Text(handle_text)
        .Text(element.kaart)
        .Number(element.volgnr)
        .Number(element.code)
        .Number(element.wijk)
        .Number(element.objec)
        .Text(element.location)
        .Text(record.species)
        .Number(record.jaar)
        .Number(record.cycle_length)
        .Number(record.cycle_unit)
        .Text(record.kdiameter)
        .Text(record.b_omtrek)
        .Real(record.hoogte)
        .Text(record.inventid)
        .Text(record.bijzonderh)
        .Number(record.verplant)
        .Text(record.conditie)
        .Number(record.urgentie)
        .Number(record.gevaar)
        .Number(record.risico)
        .Moment(record.lastcontr)
        .Moment(record.lastmaatr)
        .Moment(record.laststatus)
        .Text(record.mutuser)
        .Moment(record.mutdatum)
        .Run();
  }
  db.Commit();
  return counts;
}

}  // namespace arv::demo
