/*
 * Reads the start-up configuration of one call into the shared RunState and provides the drawing
 * helpers that later steps use. StartUp runs its steps in a fixed order: colours from the settings
 * store, then the project folder found through the users table, then all three record sources
 * switched to the project container, then the bconfig, init, groep and kenmerk lookups and the
 * drawing's map number. Every lookup goes through Query and FirstText, which share AdoZoek's
 * current record set, so a FirstText reads the rows of the most recent Query. GetBoomLayer reads
 * ElemFilter and sets BoomBlock, which PickBoom and MakeSelset later use together with BoomLayer
 * and PresLayer.
 */
#include "src/startup/startup.h"

#include <vector>

#include "src/base/error.h"
#include "src/base/text.h"
#include "src/base/variant.h"
#include "src/schema/sql_text.h"
#include "src/schema/tables.h"
#include "src/startup/delimited_text.h"

namespace arv::startup {

namespace {

constexpr char kCadProgId[] = "AutoCAD.Application";
// The program lives in <root>\acad15\vta; only the length of that tail counts.
constexpr std::size_t kProgramTailLength = 11;
constexpr char kDefaultTreeLayer[] = "gr_bomen";
constexpr char kNoInitLayer[] = "gr_presentatie";
constexpr char kDefaultPresLayer[] = "gr_present";
constexpr char kEmptySelection[] = "SELSETLEEG";
constexpr char kPreviousSet[] = "Previous";

// Appends each part after host::kPathSeparator, in order, with no check for a separator already at
// the end of folder: Join(p, {"dbf", "kolvani.dbc"}) gives p, separator, dbf, separator,
// kolvani.dbc.
std::string Join(const std::string& folder, std::initializer_list<const char*> parts) {
  std::string path = folder;
  for (const char* part : parts) path += host::kPathSeparator + std::string(part);
  return path;
}

// A range bound cut from the element filter must be a plain number before it
// goes into a query.
bool IsPlainNumber(const std::string& text) {
  if (text.empty()) return false;
  // A sign is accepted only as the first character; "+" alone then has no digits and fails at the
  // end.
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

}  // namespace

// The users table is read as free tables (SourceType=DBF) in the Klvdata folder under the
// installation root. ProjectConnection instead opens the container dbf/kolvani.dbc inside the
// project folder; apart from these, only the fetch setting differs.
std::string Startup::UsersConnection(const std::string& root) {
  return "Driver={Microsoft Visual FoxPro Driver};UID=;PWD=;SourceDB=" + Join(root, {"Klvdata"}) +
         ";SourceType=DBF;Exclusive=No;BackgroundFetch=No;Collate=Machine;Null=Yes;Deleted=Yes;";
}

std::string Startup::ProjectConnection(const std::string& project_folder) {
  return "Driver={Microsoft Visual FoxPro Driver};UID=;PWD=;SourceDB=" +
         Join(project_folder, {"dbf", "kolvani.dbc"}) +
         ";SourceType=DBC;Exclusive=No;BackgroundFetch=Yes;Collate=Machine;Null=Yes;Deleted=Yes;";
}

// Acaddoc holds the document that is active when this runs, and every other method reaches the
// drawing through it, so this must run before them.
bool Startup::ConnectAcad() {
  state_.AcadApp = seams_.cad.GetObject(kCadProgId);
  state_.Acaddoc = state_.AcadApp->ActiveDocument();
  return true;
}

bool Startup::StartUp() {
  // The colours come first because they need only the settings store; each falls back to the same
  // default as StatusColors.
  StatusColors& c = state_.colors;
  c.ColorNietGecontroleerd = GetColorSetting("ColorNietGecontroleerd", 3);
  c.ColorGezond = GetColorSetting("ColorGezond", 5);
  c.ColorZoSpoedigMogelijk = GetColorSetting("ColorZoSpoedigMogelijk", 1);
  c.ColorKorteTermijn = GetColorSetting("ColorKorteTermijn", 1);
  c.ColorKomendebeheerPeriode = GetColorSetting("ColorKomendebeheerPeriode", 1);
  c.ColorNaderOnderzoek = GetColorSetting("ColorNaderOnderzoek", 1);
  c.ColorAccentueer = GetColorSetting("ColorAccentueer", 4);

  // GetProjectPath points AdoZoek at the users database; the three lines after it move all
  // sources, AdoZoek included, to the project container that the lookups below need.
  const std::string project = GetProjectPath();
  if (project.empty()) return false;

  const std::string connection = ProjectConnection(project);
  state_.AdoElem->SetConnectionString(connection);
  state_.AdoBomen->SetConnectionString(connection);
  state_.AdoZoek->SetConnectionString(connection);

  // Only a failed project path, an empty bconfig or a missing map number stop start-up; the
  // getters in between report a problem and store what they got, which may be an empty text or a
  // fallback layer.
  if (!CheckBconfig()) {
    seams_.ui.MsgBox("Geen boomconfiguratie gevonden");
    return false;
  }
  state_.SoortField = GetSoortField();
  state_.PresLayer = GetPresLayer();
  // GetBoomLayer reads state_.ElemFilter, so this assignment must come first.
  state_.ElemFilter = GetElemFilter();
  state_.BoomLayer = GetBoomLayer();
  return GetKaart();
}

std::int16_t Startup::GetColorSetting(const std::string& key, std::int16_t default_value) {
  const std::string text = seams_.settings.GetSetting(kSettingsApplication, kSettingsSection, key);
  // An absent or empty setting gives the default without parsing.
  if (text.empty()) return default_value;
  const double number = base::Val(text);
  // A number no colour index rounds to (a value edited by hand) would end
  // every later call of this user with an overflow: the default holds.
  if (!(number >= kFirstColorIndex - 0.5 && number <= kLastColorIndex + 0.5)) return default_value;
  // Worked: a stored "12" reaches CInt; "300" or "-1" fall outside -0.5..256.5 and give the
  // default. The test above is a negation, so a value for which neither comparison holds also
  // keeps the default.
  return base::CInt(base::Variant(number), seams_.locale);
}

std::string Startup::GetProjectPath() {
  const std::string user = Variable("LoginName");
  const std::string folder = seams_.process.ProgramFolder();
  // The folder must be longer than the tail; one of exactly 11 characters would leave an empty
  // root.
  if (folder.size() <= kProgramTailLength) {
    seams_.ui.MsgBox("Installatiemap niet te bepalen uit de programmamap '" + folder + "'");
    return {};
  }
  // For a program folder C:\arv\acad15\vta (17 characters), the root is its first 6, C:\arv.
  const std::string root = folder.substr(0, folder.size() - kProgramTailLength);
  // AdoZoek is on the users database only until StartUp replaces the connection once the project
  // is known.
  state_.AdoZoek->SetConnectionString(UsersConnection(root));

  if (!Query(schema::UserFolderQuery(user))) {
    seams_.ui.MsgBox("gebruiker '" + user + "' niet gevonden in tabel 'default'");
    return {};
  }
  // The user's row gives the project folder in field bestand; the container file is checked on
  // disk before any source connects to it.
  const std::string project = FirstText("bestand");
  if (project.empty()) {
    seams_.ui.MsgBox("Pad naar projecten database is leeg in tabel 'default'");
    return {};
  }
  const std::string container = Join(project, {"dbf", "kolvani.dbc"});
  if (!seams_.process.FileExists(container)) {
    seams_.ui.MsgBox("Kan " + container + " niet vinden.");
    return {};
  }
  return project;
}

bool Startup::CheckBconfig() {
  if (Query("select username from bconfig")) return true;
  seams_.ui.MsgBox("Geen data gevonden in bConfig.");
  return false;
}

std::string Startup::GetSoortField() {
  if (!Query("select soort from bconfig")) {
    seams_.ui.MsgBox("geen data gevonden in tabel 'bConfig'");
    return {};
  }
  const std::string soort = FirstText("soort");
  if (soort.empty()) seams_.ui.MsgBox("veld 'soort' is leeg in tabel bConfig");
  return soort;
}

std::string Startup::GetPresLayer() {
  if (!Query("select msettings from init")) {
    seams_.ui.MsgBox("Geen gegevens gevonden in init.");
    return kNoInitLayer;
  }
  // The init settings are key=value lines; a missing key or a value of blanks falls back to the
  // default layer after a message.
  std::string layer = GetKeyValue(FirstText("msettings"), "layer_p");
  if (base::Trim(layer).empty()) {
    seams_.ui.MsgBox("Presentatielaag niet gevonden in init.");
    layer = kDefaultPresLayer;
  }
  // The presentation layer and the current layer are each created if needed, unlocked, thawed
  // where allowed, and switched on.
  OpenLayer(layer);
  OpenLayer(Variable("CLAYER"));
  return layer;
}

std::string Startup::GetElemFilter() {
  if (!Query("select felem from bconfig")) {
    seams_.ui.MsgBox("Geen data gevonden in bconfig.");
    return {};
  }
  const std::string filter = FirstText("felem");
  if (filter.empty()) seams_.ui.MsgBox("Database fout: Het veld felem in bconfig database is leeg");
  return filter;
}

std::string Startup::GetBoomLayer() {
  const std::string fallback = kDefaultTreeLayer;
  const std::string& filter = state_.ElemFilter;
  // The range is cut from the first "code", matched as written. Worked: for a filter ending in
  // (code,10,20), the cut gives code,10,20); LeftOf at the closing parenthesis leaves code,10,20;
  // RightOf after the first comma leaves 10,20; so low is 10 and high is 20. Without "code" the
  // range is empty and both bounds fail IsPlainNumber.
  const std::size_t at = filter.find("code");
  std::string range = at == std::string::npos ? std::string() : filter.substr(at);
  range = RightOf(LeftOf(range, 41), 44);
  const std::string low = base::Trim(LeftOf(range, 44));
  const std::string high = base::Trim(RightOf(range, 44));
  if (!IsPlainNumber(low) || !IsPlainNumber(high)) {
    // An empty filter has been reported already; a filter without a usable
    // range would only give an invalid query.
    if (!filter.empty()) {
      seams_.ui.MsgBox("Geen codebereik (code,laag,hoog) gevonden in het veld felem van bConfig.");
    }
    return fallback;
  }

  // The bounds have passed IsPlainNumber, so they go into the query text unquoted.
  if (!Query("select kenmerk from groep where so_code between " + low + " and " + high)) {
    seams_.ui.MsgBox("Geen data gevonden in groep.");
    return fallback;
  }
  host::RecordSet& groups = *state_.AdoZoek->Recordset();
  const base::Variant feature = groups.Value("kenmerk");
  std::string condition;
  // The nummer comparison follows the field type of kenmerk in groep: a text field is quoted, and
  // any other type becomes a numeric literal from the raw value.
  if (host::IsTextField(groups.Type("kenmerk"))) {
    condition = schema::Quote(FirstText("kenmerk"));
  } else {
    condition = schema::SqlNumber(feature);
  }
  if (!Query("select layer,blockname from kenmerk where nummer = " + condition)) {
    seams_.ui.MsgBox("Geen data gevonden in kenmerk.");
    return fallback;
  }
  // BoomBlock is set only on this path; on every fallback it keeps whatever it held, while the
  // returned layer is gr_bomen.
  state_.BoomBlock = FirstText("blockname");
  return FirstText("layer");
}

// Each source's record set may be absent or already closed; only an open one is closed.
void Startup::ReleaseSelectionAndRecords() {
  if (state_.BoomSelset) state_.BoomSelset->Clear();
  for (host::DataControl* source :
       {state_.AdoElem.get(), state_.AdoBomen.get(), state_.AdoZoek.get()}) {
    host::RecordSet* records = source->Recordset();
    if (records != nullptr && records->State() == host::kStateOpen) records->Close();
  }
}

bool Startup::GetKaart() {
  // The drawing name is lower-cased before it goes into the map query and the message.
  const std::string name = base::LCase(Variable("DWGNAME"));
  if (!Query(schema::KaartQuery(name))) {
    seams_.ui.MsgBox("geen kaarten gevonden voor '" + name + "'");
    return false;
  }
  state_.Kaart = FirstText("nummer");
  if (state_.Kaart.empty()) {
    seams_.ui.MsgBox("veld 'nummer' kaart is leeg in tabel 'kaart'");
    return false;
  }
  return true;
}

bool Startup::PickBoom() {
  // Filters the Previous selection on DXF group code 2, the block name, and 8, the layer. The loop
  // then takes the first entity that is the tree block, is not on the presentation layer (compared
  // regardless of case) and has a handle.
  state_.BoomSelset = MakeSelset(2, state_.BoomBlock, kPreviousSet, 8, state_.BoomLayer);
  // Cleared before the search, so a failed pick never leaves the previous tree's handle behind.
  state_.SelHandle.clear();
  if (state_.BoomSelset) {
    for (int i = 0; i < state_.BoomSelset->Count(); ++i) {
      const auto entity = state_.BoomSelset->Item(i);
      if (entity->Name() == state_.BoomBlock && !base::EqualsIgnoreCase(entity->Layer(), state_.PresLayer) &&
          !entity->Handle().empty()) {
        state_.SelHandle = entity->Handle();
        break;
      }
    }
  }
  if (!state_.SelHandle.empty()) return true;
  seams_.ui.MsgBox("Er zijn geen bomen gevonden in de selectieset.");
  return false;
}

std::shared_ptr<host::CadSelectionSet> Startup::MakeSelset(std::int16_t code1,
                                                           const std::string& value1,
                                                           const std::string& set_name,
                                                           std::int16_t code2,
                                                           const std::string& value2) {
  // A users3 value of SELSETLEEG marks an empty previous selection; then nothing is selected and
  // PickBoom reports that no trees were found.
  if (set_name == kPreviousSet && Variable("users3") == kEmptySelection) {
    seams_.ui.MsgBox("users3");
    return nullptr;
  }
  host::CadSelectionSets& sets = state_.Acaddoc->SelectionSets();
  for (int i = 0; i < sets.Count(); ++i) {
    const auto set = sets.Item(i);
    // A set of the same name is cleared and deleted before Add, so each call builds it anew; names
    // are compared exactly.
    if (set->Name() == set_name) {
      set->Clear();
      set->Delete();
      break;
    }
  }
  auto set = sets.Add(set_name);
  std::vector<host::FilterPair> filter{{code1, value1}};
  // The second filter pair is used only when it has a value and a positive code.
  if (!value2.empty() && code2 > 0) filter.push_back({code2, value2});
  set->Select(3, host::Point3{}, host::Point3{}, filter);
  return set;
}

bool Startup::OpenLayer(const std::string& layer) {
  host::CadLayers& layers = state_.Acaddoc->Layers();
  // Add comes before Item, so a missing layer is created and the lookup by name finds it.
  layers.Add(layer);
  const auto item = layers.Item(layer);
  item->SetLock(false);
  try {
    item->SetFreeze(false);
  } catch (const base::Error&) {
    // The current layer cannot be frozen or thawed; the CAD program refuses
    // and the layer stays as it is.
  }
  item->SetLayerOn(true);
  return true;
}

bool Startup::UnlockLayer(const std::string& layer) {
  host::CadLayers& layers = state_.Acaddoc->Layers();
  // Names are compared exactly. Every matching layer is changed, and the result is true even when
  // none matches.
  for (int i = 0; i < layers.Count(); ++i) {
    const auto item = layers.Item(i);
    if (item->Name() == layer) {
      item->SetLayerOn(true);
      item->SetLock(false);
    }
  }
  return true;
}

bool Startup::Query(const std::string& sql) {
  // Every lookup runs on AdoZoek and replaces the record set that the previous FirstText read.
  return host::RunQuery(*state_.AdoZoek, sql) != nullptr;
}

std::string Startup::FirstText(const std::string& field) {
  // Reads the current row of the latest Query; callers use it only after that Query returned true.
  const base::Variant value = state_.AdoZoek->Recordset()->Value(field);
  return value.IsNull() ? std::string() : base::Trim(base::CStr(value, seams_.locale));
}

std::string Startup::Variable(const std::string& name) {
  const base::Variant value = state_.Acaddoc->GetVariable(name);
  // A NULL variable becomes empty text, and that is what the SELSETLEEG comparison and the map
  // name see.
  return value.IsNull() ? std::string() : base::CStr(value, seams_.locale);
}

}  // namespace arv::startup
