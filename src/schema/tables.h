// The tables and columns of the main application's database that the system
// touches, each named once; the query texts several capabilities share; and
// the DDL of an empty project container and of an empty free-table store, for
// the demo and the tests. The species table and the species column of `elem`
// are named by the configuration (bconfig.soort), so they are parameters.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/variant.h"

namespace arv::schema {

// The users table in the free-table folder. `default` is a keyword of most
// SQL dialects; the record sources quote it where their engine needs that.
namespace users {
inline constexpr char kTable[] = "default";
inline constexpr char username[] = "username";
inline constexpr char bestand[] = "bestand";
}  // namespace users

namespace bconfig {
inline constexpr char kTable[] = "bconfig";
inline constexpr char username[] = "username";
inline constexpr char felem[] = "felem";
inline constexpr char soort[] = "soort";
inline constexpr char kdiamlist[] = "kdiamlist";
inline constexpr char nomtrek[] = "nomtrek";
inline constexpr char omtreklist[] = "omtreklist";
inline constexpr char inventid[] = "inventid";
inline constexpr char cnaam[] = "cnaam";
inline constexpr char ctype[] = "ctype";
inline constexpr char conditie[] = "conditie";
inline constexpr char aanbev[] = "aanbev";
}  // namespace bconfig

namespace init {
inline constexpr char kTable[] = "init";
inline constexpr char msettings[] = "msettings";
}  // namespace init

namespace groep {
inline constexpr char kTable[] = "groep";
inline constexpr char so_code[] = "so_code";
inline constexpr char kenmerk[] = "kenmerk";
}  // namespace groep

namespace kenmerk {
inline constexpr char kTable[] = "kenmerk";
inline constexpr char nummer[] = "nummer";
inline constexpr char layer[] = "layer";
inline constexpr char blockname[] = "blockname";
}  // namespace kenmerk

namespace kaart {
inline constexpr char kTable[] = "kaart";
inline constexpr char path[] = "path";
inline constexpr char nummer[] = "nummer";
}  // namespace kaart

namespace wijk {
inline constexpr char kTable[] = "wijk";
inline constexpr char nummer[] = "nummer";
inline constexpr char roepnaam[] = "roepnaam";
}  // namespace wijk

namespace objec {
inline constexpr char kTable[] = "objec";
inline constexpr char nummer[] = "nummer";
inline constexpr char roepnaam[] = "roepnaam";
inline constexpr char wijk[] = "wijk";
}  // namespace objec

namespace urgentie {
inline constexpr char kTable[] = "urgentie";
inline constexpr char id[] = "id";
inline constexpr char name_[] = "name_";
}  // namespace urgentie

// The species table; its name is the configuration's bconfig.soort.
namespace soort {
inline constexpr char nummer[] = "nummer";
inline constexpr char omschrijf[] = "omschrijf";
}  // namespace soort

namespace elem {
inline constexpr char kTable[] = "elem";
inline constexpr char handle[] = "handle";
inline constexpr char kaart[] = "kaart";
inline constexpr char volgnr[] = "volgnr";
inline constexpr char code[] = "code";
inline constexpr char wijk[] = "wijk";
inline constexpr char objec[] = "objec";
inline constexpr char locatieoms[] = "locatieoms";
inline constexpr char jaar[] = "jaar";
inline constexpr char cycle_length[] = "cycle_length";
inline constexpr char cycle_unit[] = "cycle_unit";
inline constexpr char kdiameter[] = "kdiameter";
inline constexpr char b_omtrek[] = "b_omtrek";
inline constexpr char hoogte[] = "hoogte";
inline constexpr char inventid[] = "inventid";
inline constexpr char bijzonderh[] = "bijzonderh";
inline constexpr char verplant[] = "verplant";
inline constexpr char conditie[] = "conditie";
inline constexpr char urgentie[] = "urgentie";
inline constexpr char gevaar[] = "gevaar";
inline constexpr char risico[] = "risico";
inline constexpr char lastcontr[] = "lastcontr";
inline constexpr char lastmaatr[] = "lastmaatr";
inline constexpr char laststatus[] = "laststatus";
inline constexpr char mutuser[] = "mutuser";
inline constexpr char mutdatum[] = "mutdatum";
}  // namespace elem

namespace bomen {
inline constexpr char kTable[] = "bomen";
inline constexpr char code[] = "code";
inline constexpr char datum[] = "datum";
inline constexpr char type[] = "type";
inline constexpr char controleur[] = "controleur";
inline constexpr char ctype[] = "ctype";
inline constexpr char aanbev[] = "aanbev";
inline constexpr char oorzaak[] = "oorzaak";
inline constexpr char maatr[] = "maatr";
inline constexpr char conditie[] = "conditie";
inline constexpr char urgentie[] = "urgentie";
inline constexpr char gevaar[] = "gevaar";
inline constexpr char risico[] = "risico";
// The defect check boxes and their texts: crown (ck), trunk (cs), roots (cw).
inline constexpr int kCrownDefects[] = {1, 2, 3, 4, 5, 6, 7, 9};
inline constexpr int kTrunkDefects[] = {1, 2, 3, 4, 5, 6, 7};
inline constexpr int kRootDefects[] = {1, 2, 3, 5};
inline constexpr int kCrownTexts[] = {1, 9};
inline constexpr int kTrunkTexts[] = {1, 7};
inline constexpr int kRootTexts[] = {1, 5};
// Each part with its boxes and the boxes that have a text, in the order of
// the dialog and of the columns.
struct DefectPart {
  const char* name;
  std::span<const int> boxes;
  std::span<const int> texts;
};
inline constexpr DefectPart kDefectParts[] = {{"ck", kCrownDefects, kCrownTexts},
                                              {"cs", kTrunkDefects, kTrunkTexts},
                                              {"cw", kRootDefects, kRootTexts}};
// "ck3", "cstxt7", ...: the defect column of a part and number.
std::string Defect(std::string_view part, int number);
std::string DefectText(std::string_view part, int number);
// Inspection data the system does not edit; a new row gets empty texts and 0.
inline constexpr char foto[] = "foto";
inline constexpr char monument[] = "monument";
inline constexpr char nadlocoms[] = "nadlocoms";
inline constexpr char oanalyse[] = "oanalyse";
inline constexpr char ohoogte[] = "ohoogte";
inline constexpr char oindeling[] = "oindeling";
inline constexpr char okroon[] = "okroon";
inline constexpr char olocatie[] = "olocatie";
inline constexpr char omethode[] = "omethode";
inline constexpr char onderzoek[] = "onderzoek";
inline constexpr char oscan[] = "oscan";
inline constexpr char ostabi[] = "ostabi";
inline constexpr char ostabimeth[] = "ostabimeth";
inline constexpr char ostabires[] = "ostabires";
inline constexpr char ostam[] = "ostam";
inline constexpr char otak[] = "otak";
inline constexpr char owortel[] = "owortel";
inline constexpr char rooilijst[] = "rooilijst";
inline constexpr char toekomst[] = "toekomst";
inline constexpr const char* kUneditedTexts[] = {
    foto,       nadlocoms, oanalyse, olocatie, omethode, onderzoek, oscan,
    ostabimeth, ostabires, ostam,    otak,     owortel,  toekomst};
inline constexpr const char* kUneditedNumbers[] = {monument, ohoogte, oindeling,
                                                   okroon,   ostabi,  rooilijst};
}  // namespace bomen

// Query texts more than one capability sends. Values are quoted here, so an
// apostrophe in a handle or a date cannot break the text.
std::string UserFolderQuery(std::string_view login_name);
std::string KaartQuery(std::string_view drawing_name_lower);
// The picked tree's row of elem: handle and map number, narrowed by the
// configured element filter.
std::string ElementQuery(std::string_view handle, std::string_view kaart,
                         std::string_view elem_filter);
// The tree's rows of bomen at one moment, compared to the second as
// "yyyymmddhhmmss" (the status row, the latest inspection or measure).
std::string BomenAtQuery(const base::Variant& volgnr, std::string_view yyyymmddhhmmss);

// One column of a table as the DDL declares it.
struct ColumnDef {
  std::string name;
  std::string type;  // declared type, e.g. "CHAR(16)", "SMALLINT", "DATETIME"
};

struct TableDef {
  std::string name;
  std::vector<ColumnDef> columns;
};

// The tables of a project container; `soort` names the species table and the
// species column of elem.
std::vector<TableDef> ContainerTables(std::string_view soort);
std::vector<TableDef> FreeTables();

// Complete scripts (tables, then the indexes the queries need) for an empty
// database. Names are quoted, so `default` needs nothing special.
std::string ContainerDdl(std::string_view soort);
std::string FreeTableDdl();

}  // namespace arv::schema
