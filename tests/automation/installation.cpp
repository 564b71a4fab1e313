/*
 * Builds a small installation in a temporary folder and fills it with plain SQL. The constructor
 * makes the program, users and project folders, writes one users row for 'jan' that points at the
 * project folder, then creates and fills the project container's tables. Users and Project both
 * reach the static Exec, which opens the given file with RawDb and runs the SQL text, sometimes
 * several statements at once. ZuidTrees adds rows to the same container after construction. The
 * bomen table's long run of check columns follows a pattern, so it is built as a string in a loop.
 */
#include "tests/automation/installation.h"

#include <tuple>

#include "tests/platform/sqlite/fixture.h"

namespace arv::fixtures {

namespace fs = std::filesystem;

Installation::Installation() {
  // The server tests derive the root by cutting eleven characters off the program folder, which is
  // exactly the length of "/acad15/vta", so this tail has to keep that length.
  fs::create_directories(root_ / "acad15/vta");
  // Users writes Klvdata/freetables.db, so this folder has to exist before the first Users call
  // below.
  fs::create_directories(root_ / "Klvdata");
  // Project writes proj/dbf/kolvani.dbc, and the users row points at proj, so both folders have to
  // exist before any SQL runs.
  fs::create_directories(root_ / "proj/dbf");

  // "default" is quoted because it is an SQL keyword. The bestand column holds the project folder
  // that the start-up reads.
  Users(R"(create table "default" (id integer, username char(24), extra varchar(10),
                                   bestand char(200)))");
  // Matches the LoginName "jan" that the fixtures set. The start-up failure tests change username
  // or bestand here to reach their messages.
  Users("insert into \"default\" values (1, 'jan', 'x', '" + ProjectFolder() + "')");

  // These rows are chained. felem's range 100..199 selects groep 150 ('boom') and leaves out 50.
  // Its kenmerk '12' then leads to layer Bomen and block BOOM. init's msettings holds key=value
  // pairs split by char(13), with layer_p naming PRES. kaart maps 'noord.dwg' to 7 and 'zuid.dxf'
  // to 8.
  Project(R"(
    create table bconfig (soort char(20), username char(10), felem varchar(200), nomtrek numeric(2,0),
                          kdiamlist memo, omtreklist memo, inventid memo, cnaam memo, ctype memo,
                          aanbev memo, conditie memo);
    insert into bconfig values ('soort', 'beheer', 'between(code,100,199)', 1, '0-3 m,3-6 m,6-9 m',
                                '0-50,50-100,100-150', 'Eigen,Extern', 'Jan,Piet ,Klaas',
                                'Gemeente,Aannemer', 'Geen,Snoeien,Vellen', 'Goed,Matig,Slecht');
    create table init (id integer, msettings memo);
    insert into init values (1, 'mode=0' || char(13) || 'layer_p=PRES' || char(13) || 'x=1');
    create table groep (so_code numeric(6,0), naam char(20), kenmerk char(10));
    insert into groep values (50, 'struik', '9'), (150, 'boom', '12');
    create table kenmerk (blockname char(30), nummer char(10), layer char(30));
    insert into kenmerk values ('BOOM', '12', 'Bomen'), ('STRUIK', '9', 'Struiken');
    create table kaart (nummer char(10), path char(200), omschr varchar(40));
    insert into kaart values ('7', 'noord.dwg', 'Noord'), ('8', 'zuid.dxf', 'Zuid');
    create table wijk (roepnaam char(40), nummer integer);
    insert into wijk values ('Centrum', 1), ('Noord', 2), ('Haven', 3);
    create table objec (nummer integer, wijk integer, roepnaam char(40));
    insert into objec values (11, 1, 'Markt'), (12, 1, 'Kerkbuurt'), (21, 2, 'Park');
    create table urgentie (name_ char(40), id integer);
    insert into urgentie values ('Zo spoedig mogelijk', 4), ('Korte termijn', 1),
                                ('Komende beheerperiode', 2), ('Nader onderzoek', 3);
    create table soort (omschrijf char(100), nummer char(20));
    insert into soort values ('Tilia cordata', '1'), ('Prunus serrulata ''Kanzan''', '2'),
                             ('Quercus robur', '3'), ('Prunus avium', '4');
    create table elem (extra varchar(10), handle char(16), kaart char(20), volgnr numeric(10,0),
                       code numeric(10,0), wijk integer, objec integer, locatieoms char(100),
                       soort char(100), jaar numeric(4,0), cycle_length numeric(4,0),
                       cycle_unit smallint, kdiameter char(20), b_omtrek char(20),
                       hoogte numeric(6,2), inventid char(20), bijzonderh memo, verplant smallint,
                       conditie char(20), urgentie smallint, gevaar smallint, risico smallint,
                       lastcontr datetime, lastmaatr datetime, laststatus datetime,
                       mutuser char(40), mutdatum datetime);
  )");
  // Left without its closing parenthesis: the loop below appends the check columns and the later
  // append closes the list.
  std::string bomen =
      "create table bomen (code numeric(10,0), datum datetime, type char(1), "
      "controleur char(40), ctype char(40), aanbev char(100), oorzaak char(100), "
      "maatr char(100), conditie char(20), urgentie smallint, gevaar smallint, "
      "risico smallint";
  // Each non-space character of boxes adds a smallint column, and each character of texts adds a
  // char(100) text column. For "ck" this gives ck1..ck7 and ck9, because the space skips ck8, plus
  // cktxt1 and cktxt9.
  for (const auto& [part, boxes, texts] :
       {std::tuple{"ck", "1234567 9", "19"}, {"cs", "1234567", "17"}, {"cw", "1235", "15"}}) {
    for (const char* n = boxes; *n != '\0'; ++n) {
      if (*n != ' ') bomen += std::string(", ") + part + *n + " smallint";
    }
    for (const char* n = texts; *n != '\0'; ++n)
      bomen += std::string(", ") + part + "txt" + *n + " char(100)";
  }
  // Closes the column list that the statement above left open.
  bomen +=
      ", foto char(100), monument smallint, nadlocoms char(100), ohoogte smallint, "
      "rooilijst smallint, toekomst char(100))";
  // Creates the finished bomen table in the container.
  Project(bomen);
  // Five trees of map 7. '2F' is the one the fixture draws as a BOOM insert, and '33' has code 50,
  // outside the felem range. Trees 103 and 104 each have an older and a newer check row, and 104's
  // newer row is of type 'M'.
  Project(R"(
    insert into elem (handle, kaart, volgnr, code, wijk, objec, locatieoms, soort, jaar,
                      cycle_length, cycle_unit, kdiameter, b_omtrek, hoogte, inventid, bijzonderh,
                      verplant, conditie, urgentie, gevaar, risico, lastcontr, lastmaatr,
                      laststatus, mutuser, mutdatum) values
      ('2F', '7', 101, 150, 1, 12, 'Marktplein 3', '2', 1990, 1, 1, '3-6 m', '50-100', 12.5,
       'Eigen', 'bij de kerk', 2, 'Matig', 0, 1, 2, null, null, null, 'beheer', null),
      ('30', '7', 102, 150, 2, 21, 'Parklaan', '1', 1975, 1, 1, '6-9 m', '100-150', 18,
       'Extern', null, 0, 'Goed', 2, 2, 1, '2024-03-08 14:00:00', null, '2024-03-08 14:00:00',
       'piet', '2024-03-08 14:00:00'),
      ('31', '7', 103, 150, 1, 11, 'Markt', '3', 2001, 3, 3, '0-3 m', '0-50', 7,
       'Eigen', null, 1, 'Slecht', 1, 2, 3, '2024-03-09 08:30:00', null, '2024-03-09 08:30:00',
       'jan', '2024-03-09 08:30:00'),
      ('32', '7', 104, 150, 3, null, 'Kade', '4', 1960, 2, 2, '6-9 m', '100-150', 21,
       'Eigen', null, 0, 'Goed', 3, 1, 1, '2023-01-10 11:00:00', '2024-03-09 09:15:00',
       '2024-03-09 09:15:00', 'klaas', '2024-03-09 09:15:00'),
      ('33', '7', 105, 50, 1, 11, 'Haag', '1', 2010, 1, 1, null, null, 1.5, null, null, 0,
       'Goed', 0, 1, 1, null, null, null, null, null);
    insert into bomen (code, datum, type, controleur, ctype, aanbev, oorzaak, maatr, urgentie,
                       ck1, cktxt1, ck2, cs7, cstxt7, cw5, cwtxt5, foto, monument) values
      (102, '2024-03-08 14:00:00', 'C', 'Piet ', 'Gemeente', 'Snoeien', 'Dood hout', null, 2,
       1, 'zwam', 0, 2, 'scheur', 0, null, 'f102.jpg', 1),
      (103, '2023-03-01 10:00:00', 'C', 'Jan', 'Gemeente', 'Geen', null, null, 3,
       0, null, 0, 0, null, 0, null, null, 0),
      (103, '2024-03-09 08:30:00', 'C', 'Jan', 'Aannemer', 'Vellen', 'Holte', null, 1,
       1, null, 1, 1, null, 1, 'wortels', 'f103.jpg', 0),
      (104, '2023-01-10 11:00:00', 'C', 'Klaas', 'Gemeente', 'Snoeien', null, null, 3,
       0, null, 0, 0, null, 0, null, null, 0),
      (104, '2024-03-09 09:15:00', 'M', 'Klaas', 'Aannemer', null, null, 'Kroon gesnoeid', 3,
       0, null, 1, 0, null, 0, null, 'f104.jpg', 0);
  )");
}

// Shared by Users and Project: opens the given file by its string path and runs the SQL.
void Installation::Exec(const fs::path& db, const std::string& sql) {
  sqlite::testing::RawDb(db.string()).Exec(sql);
}

void Installation::ZuidTrees(const std::vector<std::string>& handles) const {
  for (std::size_t i = 0; i < handles.size(); ++i) {
    // Tree i gets volgnr 201 + i and location "Boom i". For handles {"A", "B"} that gives 201
    // "Boom 0" and 202 "Boom 1", all on map '8' with code 150 in wijk 1.
    Project(
        "insert into elem (handle, kaart, volgnr, code, wijk, objec, soort, conditie, gevaar, "
        "risico, cycle_length, cycle_unit, verplant, locatieoms, jaar, kdiameter, b_omtrek, "
        "hoogte, inventid) values ('" +
        handles[i] + "', '8', " + std::to_string(201 + i) +
        ", 150, 1, 11, '1', 'Goed', 1, 1, 1, 1, 0, 'Boom " + std::to_string(i) +
        "', 1990, '3-6 m', '0-50', 8.5, 'Eigen')");
  }
}

}  // namespace arv::fixtures
