#include "tests/automation/installation.h"

#include "tests/platform/sqlite/fixture.h"

namespace arv::fixtures {

namespace fs = std::filesystem;

Installation::Installation() {
  fs::create_directories(root_ / "acad15/vta");
  fs::create_directories(root_ / "Klvdata");
  fs::create_directories(root_ / "proj/dbf");

  Users(R"(create table "default" (id integer, username char(24), extra varchar(10),
                                   bestand char(200)))");
  Users("insert into \"default\" values (1, 'jan', 'x', '" + ProjectFolder() + "')");

  Project(R"(
    create table bconfig (soort char(20), username char(10), felem varchar(200), nomtrek numeric(2,0));
    insert into bconfig values ('soort', 'beheer', 'between(code,100,199)', 1);
    create table init (id integer, msettings memo);
    insert into init values (1, 'mode=0' || char(13) || 'layer_p=PRES' || char(13) || 'x=1');
    create table groep (so_code numeric(6,0), naam char(20), kenmerk char(10));
    insert into groep values (50, 'struik', '9'), (150, 'boom', '12');
    create table kenmerk (blockname char(30), nummer char(10), layer char(30));
    insert into kenmerk values ('BOOM', '12', 'Bomen'), ('STRUIK', '9', 'Struiken');
    create table kaart (nummer char(10), path char(200), omschr varchar(40));
    insert into kaart values ('7', 'noord.dwg', 'Noord'), ('8', 'zuid.dxf', 'Zuid');
  )");
}

void Installation::Exec(const fs::path& db, const std::string& sql) {
  sqlite::testing::RawDb(db.string()).Exec(sql);
}

}  // namespace arv::fixtures
