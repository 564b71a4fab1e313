// The state of one server process that the capabilities share: the mode word
// of the latest call, the time stamp of the current work, the CAD objects,
// the configuration read at start-up, the map number, the picked tree, the
// record sources and the status colours. Each item keeps its value until the
// step that sets it runs again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/base/datetime.h"
#include "src/host/cad.h"
#include "src/host/records.h"

namespace arv::startup {

// The mode words the system knows, compared exactly; every other word is a
// presentation word.
inline constexpr char kOnAcadLoad[] = "OnAcadLoad";
inline constexpr char kBoomEigenschappen[] = "BoomEigenschappen";
inline constexpr char kBoomControleBeheer[] = "BoomControleBeheer";
inline constexpr char kMaatregelenToevoegen[] = "MaatregelenToevoegen";

// The colour indexes a status may have: 0 by block, 1..255, 256 by layer.
inline constexpr int kFirstColorIndex = 0;
inline constexpr int kLastColorIndex = 256;

// The colour number per presentation status, as stored in the settings.
struct StatusColors {
  std::int16_t ColorNietGecontroleerd = 3;
  std::int16_t ColorGezond = 5;
  std::int16_t ColorZoSpoedigMogelijk = 1;
  std::int16_t ColorKorteTermijn = 1;
  std::int16_t ColorKomendebeheerPeriode = 1;
  std::int16_t ColorNaderOnderzoek = 1;
  std::int16_t ColorAccentueer = 4;
};

// One status of the last presentation: its name, colour and how many trees
// were drawn in it (for a legend beside a picture of the map).
struct LegendRow {
  std::string label;
  int color = 0;
  long long count = 0;
};

// The trees the last presentation drew, in the order it drew them, each
// with its status code.
struct DrawnTree {
  std::string handle;
  std::int16_t status = 0;
};
struct DrawnTrees {
  std::string word;
  std::string kaart;
  std::vector<DrawnTree> trees;
};

struct RunState {
  std::string StartArg;
  base::DateTime tNow;

  std::shared_ptr<host::CadApplication> AcadApp;
  std::shared_ptr<host::CadDocument> Acaddoc;

  std::string SoortField;
  std::string ElemFilter;
  std::string BoomLayer;
  std::string BoomBlock;
  std::string PresLayer;
  std::string Kaart;

  std::shared_ptr<host::CadSelectionSet> BoomSelset;
  std::string SelHandle;
  std::shared_ptr<host::CadEntity> SelEntity;

  bool MakeNew = false;
  std::string cControleur;
  std::string cOrganisatie;

  StatusColors colors;
  std::vector<LegendRow> last_presentation;
  // None until a presentation has run its query in this process.
  std::optional<DrawnTrees> last_drawn;

  // The three record sources; created with the server, so never null.
  std::unique_ptr<host::DataControl> AdoZoek;
  std::unique_ptr<host::DataControl> AdoElem;
  std::unique_ptr<host::DataControl> AdoBomen;
};

}  // namespace arv::startup
