/*
 * Builds the column lists and CREATE scripts of an empty project container and free-table store,
 * and the query texts several parts share. Column types come from a small set of declared widths.
 * The bomen columns are assembled from fixed columns, then the defect columns of each part, then
 * the unedited columns. Ddl turns table definitions into CREATE TABLE statements with quoted
 * names, followed by the index statements as given. Every value put into a query passes through
 * Quote or SqlNumber.
 */
#include "src/schema/tables.h"

#include "src/schema/sql_text.h"

namespace arv::schema {

namespace {

// Widths follow what the main application holds: handles are at most 16 hex
// digits, codes and names stay short, free texts get room.
constexpr char kHandle[] = "CHAR(16)";
constexpr char kShortText[] = "CHAR(20)";
constexpr char kName[] = "CHAR(40)";
constexpr char kText[] = "CHAR(100)";
constexpr char kPath[] = "CHAR(254)";
constexpr char kMemo[] = "MEMO";
constexpr char kSmall[] = "SMALLINT";
constexpr char kLong[] = "INTEGER";
constexpr char kNumber[] = "NUMERIC(10,0)";
constexpr char kDateTime[] = "DATETIME";

// Columns come in order: twelve fixed ones, then per part its boxes and then its texts (ck1…ck7,
// ck9, cktxt1, cktxt9, then cs, then cw), then the unedited texts and numbers: 12 + 25 + 13 + 6 =
// 56 columns.
std::vector<ColumnDef> BomenColumns() {
  using namespace bomen;
  // urgentie is qualified because the using-directive makes bomen::urgentie and the sibling
  // namespace urgentie equally visible, so the bare name would be ambiguous.
  std::vector<ColumnDef> columns = {
      {code, kNumber},        {datum, kDateTime},        {type, "CHAR(1)"}, {controleur, kName},
      {ctype, kName},         {aanbev, kText},           {oorzaak, kText},  {maatr, kText},
      {conditie, kShortText}, {bomen::urgentie, kSmall}, {gevaar, kSmall},  {risico, kSmall},
  };
  for (const DefectPart& part : kDefectParts) {
    for (int n : part.boxes) columns.push_back({Defect(part.name, n), kSmall});
    for (int n : part.texts) columns.push_back({DefectText(part.name, n), kText});
  }
  for (const char* name : kUneditedTexts) columns.push_back({name, kText});
  for (const char* name : kUneditedNumbers) columns.push_back({name, kSmall});
  return columns;
}

// For example, kaart becomes CREATE TABLE "kaart" ("path" CHAR(254), "nummer" CHAR(20)); with
// types left unquoted, and each index text gets only the ";\n" appended.
std::string Ddl(const std::vector<TableDef>& tables, const std::vector<std::string>& indexes) {
  std::string sql;
  for (const TableDef& table : tables) {
    sql += "CREATE TABLE " + QuoteName(table.name) + " (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (i != 0) sql += ", ";
      sql += QuoteName(table.columns[i].name) + " " + table.columns[i].type;
    }
    sql += ");\n";
  }
  for (const std::string& index : indexes) sql += index + ";\n";
  return sql;
}

}  // namespace

std::string bomen::Defect(std::string_view part, int number) {
  return std::string(part) + std::to_string(number);
}

std::string bomen::DefectText(std::string_view part, int number) {
  return std::string(part) + "txt" + std::to_string(number);
}

// The login name is quoted, so a name with an apostrophe, such as a'b, is sent as 'a''b'.
std::string UserFolderQuery(std::string_view login_name) {
  return "select bestand from default where username = " + Quote(login_name);
}

// Matches against lower(path), so the stored path's case does not matter; the caller must pass the
// name already lowered.
std::string KaartQuery(std::string_view drawing_name_lower) {
  return "select nummer from kaart where lower(path) = " + Quote(drawing_name_lower);
}

std::string ElementQuery(std::string_view handle, std::string_view kaart,
                         std::string_view elem_filter) {
  // The configured filter is appended as SQL condition text after the two quoted keys, without
  // quoting.
  return "select * from elem where handle = " + Quote(handle) + " and kaart=" + Quote(kaart) +
         " and " + std::string(elem_filter);
}

std::string BomenAtQuery(const base::Variant& volgnr, std::string_view yyyymmddhhmmss) {
  // volgnr passes through SqlNumber, so a text or locale-formatted number is written with a
  // decimal point, and a NULL volgnr yields "code = NULL".
  return "select * from bomen where code = " + SqlNumber(volgnr) +
         " and ttoc(datum,1) = " + Quote(yyyymmddhhmmss);
}

std::vector<TableDef> ContainerTables(std::string_view soort) {
  // soort is used twice: as the species table's name and as a column of elem between locatieoms
  // and jaar.
  std::vector<TableDef> tables = {
      {bconfig::kTable,
       {{bconfig::username, kName},
        {bconfig::felem, kMemo},
        {bconfig::soort, kShortText},
        {bconfig::kdiamlist, kMemo},
        {bconfig::nomtrek, kSmall},
        {bconfig::omtreklist, kMemo},
        {bconfig::inventid, kMemo},
        {bconfig::cnaam, kMemo},
        {bconfig::ctype, kMemo},
        {bconfig::conditie, kMemo},
        {bconfig::aanbev, kMemo}}},
      {init::kTable, {{init::msettings, kMemo}}},
      {groep::kTable, {{groep::so_code, "NUMERIC(6,0)"}, {groep::kenmerk, "CHAR(10)"}}},
      {kenmerk::kTable,
       {{kenmerk::nummer, "CHAR(10)"}, {kenmerk::layer, kName}, {kenmerk::blockname, kName}}},
      {kaart::kTable, {{kaart::path, kPath}, {kaart::nummer, kShortText}}},
      {wijk::kTable, {{wijk::nummer, kLong}, {wijk::roepnaam, kName}}},
      {objec::kTable, {{objec::nummer, kLong}, {objec::roepnaam, kName}, {objec::wijk, kLong}}},
      {urgentie::kTable, {{urgentie::id, kLong}, {urgentie::name_, kName}}},
      {std::string(soort), {{soort::nummer, kShortText}, {soort::omschrijf, kText}}},
      {elem::kTable, {{elem::handle, kHandle},      {elem::kaart, kShortText},
                      {elem::volgnr, kNumber},      {elem::code, kNumber},
                      {elem::wijk, kLong},          {elem::objec, kLong},
                      {elem::locatieoms, kText},    {std::string(soort), kText},
                      {elem::jaar, "NUMERIC(4,0)"}, {elem::cycle_length, "NUMERIC(4,0)"},
                      {elem::cycle_unit, kSmall},   {elem::kdiameter, kShortText},
                      {elem::b_omtrek, kShortText}, {elem::hoogte, "NUMERIC(6,2)"},
                      {elem::inventid, kShortText}, {elem::bijzonderh, kMemo},
                      {elem::verplant, kSmall},     {elem::conditie, kShortText},
                      {elem::urgentie, kSmall},     {elem::gevaar, kSmall},
                      {elem::risico, kSmall},       {elem::lastcontr, kDateTime},
                      {elem::lastmaatr, kDateTime}, {elem::laststatus, kDateTime},
                      {elem::mutuser, kName},       {elem::mutdatum, kDateTime}}},
      {bomen::kTable, BomenColumns()},
  };
  return tables;
}

std::vector<TableDef> FreeTables() {
  return {{users::kTable, {{users::username, "CHAR(24)"}, {users::bestand, kPath}}}};
}

std::string ContainerDdl(std::string_view soort) {
  // Text keys are compared without their trailing blanks, so their indexes
  // must order that way too, or the lookups would not use them.
  return Ddl(ContainerTables(soort),
             {"CREATE INDEX elem_handle ON elem (handle COLLATE RTRIM, kaart COLLATE RTRIM)",
              "CREATE INDEX elem_volgnr ON elem (volgnr)",
              "CREATE INDEX bomen_code ON bomen (code, datum)",
              "CREATE INDEX kaart_nummer ON kaart (nummer COLLATE RTRIM)"});
}

// The index texts are appended verbatim rather than passed through QuoteName, so the keyword table
// name default is quoted here by hand.
std::string FreeTableDdl() {
  return Ddl(FreeTables(),
             {"CREATE INDEX default_username ON \"default\" (username COLLATE RTRIM)"});
}

}  // namespace arv::schema
