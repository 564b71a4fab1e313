// A small real installation in a temporary folder for the tests of the whole
// call: the program folder <root>/acad15/vta, the users table in
// <root>/Klvdata/freetables.db and a project container <project>/dbf/kolvani.dbc,
// made with plain SQL (not the project's own DDL) so the tests also show that
// a container of another program works.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace arv::fixtures {

class Installation {
 public:
  Installation();

  const std::filesystem::path& Root() const { return root_.path(); }
  std::string ProgramFolder() const { return (root_ / "acad15/vta").string(); }
  std::filesystem::path UsersDb() const { return root_ / "Klvdata/freetables.db"; }
  std::string ProjectFolder() const { return (root_ / "proj").string(); }
  std::filesystem::path Container() const { return root_ / "proj/dbf/kolvani.dbc"; }

  // Runs SQL on the users store or the container.
  void Users(const std::string& sql) const { Exec(UsersDb(), sql); }
  void Project(const std::string& sql) const { Exec(Container(), sql); }

  // The trees of map 8 ("zuid.dxf"), by their handles in the drawing: tree i
  // is number 201 + i at location "Boom i".
  void ZuidTrees(const std::vector<std::string>& handles) const;

  static void Exec(const std::filesystem::path& db, const std::string& sql);

 private:
  test_support::TempFolder root_;
};

}  // namespace arv::fixtures
