// The CAD host seam on drawings made by ezdxf, judged by ezdxf: what it
// reads, what the system's operations change and that nothing else changes.
#include "platform/dxf/dxf_cad.h"

#include <cstdlib>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "src/base/error.h"
#include "tests/platform/dxf/judge.h"

namespace arv::dxf {
namespace {

using nlohmann::json;
using testing::ScratchFolder;

// Collects the member names of a JSON object into an ordered set, so two dumps can be compared by
// their handle keys with set lookups.
std::set<std::string> Keys(const json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// Returns the variant's string, or "<no text>" when it holds another type, so a wrongly typed
// value fails the comparison with a readable value instead of a null dereference.
std::string Text(const base::Variant& value) {
  const std::string* text = value.As<std::string>();
  return text != nullptr ? *text : std::string("<no text>");
}

// Parameterised by drawing version ("R12" or "R2018") and by whether every line ending is
// rewritten as CRLF. Each test gets a fresh drawing in its own scratch folder.
class CadOnDrawing : public ::testing::TestWithParam<std::tuple<const char*, bool>> {
 protected:
  // path_ can be built from folder_ only because folder_ is declared before it. The space in the
  // file name is checked again through DWGNAME.
  CadOnDrawing() : path_(folder_ / "Noord 12.dxf") {
    fixture_ = testing::MakeDrawing(path_, std::get<0>(GetParam()));
    // The CRLF rewrite happens before DxfCad opens the file, so the adapter only ever sees the
    // rewritten bytes.
    if (std::get<1>(GetParam())) {
      testing::WriteBytes(path_, testing::WithCrlf(testing::ReadBytes(path_)));
    }
    cad_ = std::make_unique<DxfCad>(path_);
    doc_ = cad_->GetObject("AutoCAD.Application")->ActiveDocument();
  }
  // at() throws when the index is past the end of the group, so a fixture with fewer handles than
  // a test expects fails loudly instead of reading garbage.
  std::string Handle(const char* group, std::size_t index) const {
    return fixture_[group].at(index).get<std::string>();
  }

  ScratchFolder folder_;
  std::filesystem::path path_;
  json fixture_;
  std::unique_ptr<DxfCad> cad_;
  std::shared_ptr<host::CadDocument> doc_;
};

TEST_P(CadOnDrawing, ReadsWhatEzdxfWrote) {
  // Each tree's insertion point sits at the same index in "points". The doubles are compared
  // exactly, since the values are expected to pass through the DXF text unchanged.
  for (std::size_t i = 0; i < fixture_["trees"].size(); ++i) {
    const auto tree = doc_->HandleToObject(Handle("trees", i));
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->IsBlockReference());
    EXPECT_EQ(tree->Handle(), Handle("trees", i));
    EXPECT_EQ(tree->Name(), "BOOM");
    EXPECT_EQ(tree->Layer(), "Bomen");
    // 256 is the value this file treats as colour by layer; it is set again without effect further
    // down.
    EXPECT_EQ(tree->Color(), 256);
    const host::Point3 p = tree->InsertionPoint();
    EXPECT_EQ(p.x, fixture_["points"][i][0].get<double>());
    EXPECT_EQ(p.y, fixture_["points"][i][1].get<double>());
  }
  // Handle lookup ignores case: the lowercased form must find the same tree, and the object still
  // reports its handle as written in the file.
  std::string lower = Handle("trees", 0);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_TRUE(doc_->HandleToObject(lower));
  EXPECT_EQ(doc_->HandleToObject(lower)->Handle(), Handle("trees", 0));
  // An unknown handle, an empty one, non-hex text and a leading space must all yield null rather
  // than throw.
  for (const char* unknown : {"FFFFFF", "", "zz", " 3E"}) {
    EXPECT_EQ(doc_->HandleToObject(unknown), nullptr) << unknown;
  }
  const auto line = doc_->HandleToObject(Handle("kept", 0));
  ASSERT_TRUE(line);
  // A line is not a block reference, so the block-only properties Name and InsertionPoint must
  // throw base::Error.
  EXPECT_FALSE(line->IsBlockReference());
  EXPECT_THROW(line->Name(), base::Error);
  EXPECT_THROW(line->InsertionPoint(), base::Error);
  EXPECT_EQ(doc_->HandleToObject(Handle("present", 0))->Color(), 1);

  host::CadLayers& layers = doc_->Layers();
  std::vector<std::string> names;
  // Layers are enumerated by index and are expected in the order of the file's layer table.
  for (int i = 0; i < layers.Count(); ++i) names.push_back(layers.Item(i)->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"0", "Defpoints", "Bomen", "gr_present", "Archief",
                                             "Verborgen", "Other"}));
  // Count() is one past the last index and must throw. Lookup by name ignores case, as "ARCHIEF"
  // finds Archief.
  EXPECT_THROW(layers.Item(layers.Count()), base::Error);
  EXPECT_THROW(layers.Item("Nergens"), base::Error);
  const auto archief = layers.Item("ARCHIEF");
  EXPECT_TRUE(archief->Lock());
  EXPECT_TRUE(archief->Freeze());
  EXPECT_TRUE(archief->LayerOn());
  EXPECT_FALSE(layers.Item("Verborgen")->LayerOn());
  EXPECT_FALSE(layers.Item("Bomen")->Lock());

  // DWGNAME is the file name without its folder. The lowercase "clayer" and "users3" show that
  // variable names ignore case.
  EXPECT_EQ(Text(doc_->GetVariable("DWGNAME")), "Noord 12.dxf");
  EXPECT_EQ(Text(doc_->GetVariable("clayer")), "Bomen");
  EXPECT_EQ(Text(doc_->GetVariable("users3")), "");
  EXPECT_FALSE(Text(doc_->GetVariable("LoginName")).empty());
  // The login name is compared to USER only where USER is set and not empty. Otherwise the check
  // above only requires that it is not empty.
  if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') {
    EXPECT_EQ(Text(doc_->GetVariable("LoginName")), user);
  }
  // These setters replace what the variables report from now on, whatever case the variable name
  // is asked in.
  cad_->SetLoginName("j.devries");
  cad_->SetUsers3("SELSETLEEG");
  EXPECT_EQ(Text(doc_->GetVariable("LOGINNAME")), "j.devries");
  EXPECT_EQ(Text(doc_->GetVariable("USERS3")), "SELSETLEEG");
  EXPECT_EQ(Text(doc_->GetVariable("ACADVER")),
            std::get<0>(GetParam()) == std::string("R12") ? "AC1009" : "AC1032");
  EXPECT_THROW(doc_->GetVariable("NOSUCHVARIABLE"), base::Error);
  // Nothing above may mark the drawing changed, including the host-side setters for login name and
  // USERS3.
  EXPECT_FALSE(cad_->drawing().Changed());
}

// The presentation run of the system: open layers, empty the presentation
// layer, draw coloured copies of the trees, switch the tree layer off.
TEST_P(CadOnDrawing, EditsAreExactlyWhatEzdxfSees) {
  // This dump is both the baseline for the diff below and the proof that the drawing audits clean
  // before any edit, so any error found later comes from the edits.
  const json before = testing::Dump(path_);
  ASSERT_TRUE(before["errors"].empty() && before["fixes"].empty()) << before["errors"];

  host::CadLayers& layers = doc_->Layers();
  // Adding a layer that exists under another case returns the existing record, keeping its stored
  // name "Archief".
  const auto archief = layers.Add("archief");
  EXPECT_EQ(archief->Name(), "Archief");
  archief->SetLock(false);
  archief->SetFreeze(false);
  archief->SetLayerOn(true);
  // A name with a non-ASCII letter checks that the layer name survives writing and ezdxf's reading
  // unchanged.
  const auto added = layers.Add("Bomen_geïnventariseerd");
  added->SetLock(true);
  added->SetLayerOn(false);
  layers.Item("Verborgen")->SetLayerOn(true);
  layers.Item("Bomen")->SetLayerOn(false);

  doc_->Activate();
  // The command takes the layer name in double quotes and must end in "\r"; without it the call
  // throws, as RefusalsChangeNothing shows.
  doc_->SendCommand("(VerwijderPreslayer \"gr_present\")\r");
  EXPECT_EQ(doc_->HandleToObject(Handle("present", 0)), nullptr);

  std::vector<std::string> copies;
  for (std::size_t i = 0; i < fixture_["trees"].size(); ++i) {
    const host::Point3 p = doc_->HandleToObject(Handle("trees", i))->InsertionPoint();
    // The copy is placed at the tree's x and y with z forced to 0, scale 1 on all three axes and
    // rotation 0.
    const auto copy = doc_->InsertBlock({p.x, p.y, 0}, "BOOM", 1, 1, 1, 0);
    EXPECT_EQ(copy->Layer(), "Bomen");  // the current layer, until set
    // The layer is found regardless of case, and the copy takes the stored name "gr_present".
    copy->SetLayer("GR_PRESENT");
    copy->SetColor(static_cast<int>(i) + 1);
    // Update is counted per handle; the final check expects exactly one for the first copy.
    copy->Update();
    copies.push_back(copy->Handle());
    EXPECT_EQ(doc_->HandleToObject(copies.back())->Layer(), "gr_present");
  }
  cad_->drawing().Save();
  const json after = testing::Dump(path_);

  EXPECT_TRUE(after["errors"].empty()) << after["errors"];
  EXPECT_TRUE(after["fixes"].empty()) << after["fixes"];
  const json& raw = after["raw"];
  EXPECT_TRUE(raw["duplicates"].empty()) << raw["duplicates"];
  // The handle seed must be above every handle in use, so the next handle the file hands out
  // cannot collide with a copy's.
  EXPECT_GT(raw["handseed"].get<long long>(), raw["max_handle"].get<long long>());
  EXPECT_TRUE(raw["layer_records_without_markers"].empty()) << raw["layer_records_without_markers"];
  EXPECT_TRUE(raw["undefined_layers"].empty()) << raw["undefined_layers"];
  EXPECT_TRUE(raw["dangling"].empty()) << raw["dangling"];
  const std::string eol = std::get<1>(GetParam()) ? "\r\n" : "\n";
  // Looks for a reactor group left with nothing between its opening and closing tags, written with
  // the parameter's own line ending.
  EXPECT_EQ(testing::ReadBytes(path_).find("{ACAD_REACTORS" + eol + "102" + eol + "}"),
            std::string::npos)
      << "an emptied reactor list is left";
  // Line endings must be all CRLF when the input was CRLF and none otherwise, so writing keeps the
  // file's convention.
  EXPECT_EQ(raw["crlf_lines"], std::get<1>(GetParam()) ? raw["lines"] : json(0));

  const json& layer_states = after["layers"];
  // Per the DXF rule that a negative layer colour means off, Bomen switched off reads -3 and
  // Verborgen switched on reads 2.
  EXPECT_EQ(layer_states["Archief"],
            (json{{"on", true}, {"frozen", false}, {"locked", false}, {"color", 8}}));
  EXPECT_EQ(layer_states["Bomen_geïnventariseerd"],
            (json{{"on", false}, {"frozen", false}, {"locked", true}, {"color", -7}}));
  EXPECT_EQ(layer_states["Verborgen"]["color"], 2);
  EXPECT_EQ(layer_states["Bomen"]["color"], -3);
  // Erasing the presentation layer's entities must leave its layer record exactly as it was.
  EXPECT_EQ(layer_states["gr_present"], before["layers"]["gr_present"]);

  const json& old_entities = before["entities"];
  const json& new_entities = after["entities"];
  std::set<std::string> gone, arrived;
  for (const std::string& h : Keys(old_entities)) {
    if (!new_entities.contains(h)) gone.insert(h);
  }
  for (const std::string& h : Keys(new_entities)) {
    if (!old_entities.contains(h)) arrived.insert(h);
  }

  // Arrived: the copies, exactly as drawn, and the new layer.
  ASSERT_EQ(arrived.size(), copies.size() + 1) << [&] {
    json shown;
    for (const std::string& h : arrived) shown[h] = new_entities[h];
    return shown.dump(1);
  }();
  for (std::size_t i = 0; i < copies.size(); ++i) {
    ASSERT_TRUE(arrived.count(copies[i])) << copies[i];
    const json& copy = new_entities[copies[i]];
    const json& tree = old_entities[Handle("trees", i)];
    EXPECT_EQ(copy["_type"], "INSERT");
    // The dump single-quotes string values, so names and layers compare as "'BOOM'", while colours
    // are bare digit strings.
    EXPECT_EQ(copy["name"], "'BOOM'");
    EXPECT_EQ(copy["layer"], "'gr_present'");
    EXPECT_EQ(copy["color"], std::to_string(i + 1));
    // The owner is checked only for R2018; R2018 copies must be owned by the model space reported
    // in the dump.
    if (std::get<0>(GetParam()) != std::string("R12")) {
      EXPECT_EQ(copy["owner"], "'" + after["model_space"].get<std::string>() + "'");
    }
    // value() with a default lets an absent scale or rotation count as 1 or 0.
    EXPECT_EQ(copy.value("xscale", "1"), "1");
    EXPECT_EQ(copy.value("rotation", "0"), "0");
    EXPECT_EQ(copy["_attribs"], json::array());
    const std::string point = tree["insert"].get<std::string>();
    // Cuts the tree's point at its last comma and appends a zero z. For example, "(10.0, 20.0,
    // 5.0)" becomes "(10.0, 20.0, 0.0)".
    EXPECT_EQ(copy["insert"], point.substr(0, point.rfind(',')) + ", 0.0)");
  }

  // Gone: the model-space entities of the presentation layer and only what
  // hung on them.
  for (const json& h : fixture_["present"]) EXPECT_TRUE(gone.count(h.get<std::string>())) << h;
  // Every erased handle needs a reason: it is a presentation entity, its parent or owner was
  // erased too, or it is the extension dictionary of a presentation entity.
  for (const std::string& h : gone) {
    const json& e = old_entities[h];
    const bool own_entity = std::find(fixture_["present"].begin(), fixture_["present"].end(), h) !=
                            fixture_["present"].end();
    const json& parents = before["raw"]["parents"];
    // An absent owner defaults to "''", which strips to an empty string that is never in gone. An
    // owner "'A1'" strips to "A1".
    const std::string owner = e.value("owner", "''");
    const bool hung_on = (parents.contains(h) && gone.count(parents[h].get<std::string>()) != 0) ||
                         gone.count(owner.substr(1, owner.size() - 2)) != 0;
    bool dictionary = false;
    for (const json& p : fixture_["present"]) {
      dictionary |= old_entities[p.get<std::string>()].value("_xdict", "") == h;
    }
    EXPECT_TRUE(own_entity || hung_on || dictionary) << "erased too: " << e;
  }

  // Everything else is as it was, but for the layers changed and what
  // referred to the erased line.
  std::set<std::string> changed;
  // Records the type and name of each surviving entity whose dump differs, so one unexpected
  // change shows up as an extra set member.
  for (const std::string& h : Keys(old_entities)) {
    if (!gone.count(h) && old_entities[h] != new_entities[h]) {
      changed.insert(new_entities[h]["_type"].get<std::string>() + " " +
                     new_entities[h].value("name", ""));
    }
  }
  // Toggled layers count as changed. In R2018, one GROUP and one SORTENTSTABLE, which have no name
  // field, must lose their references to erased entities: the group keeps only the first kept
  // line, and the table keeps one entry.
  std::set<std::string> expected_changes{"LAYER 'Archief'", "LAYER 'Verborgen'", "LAYER 'Bomen'"};
  if (std::get<0>(GetParam()) != std::string("R12")) {
    expected_changes.insert({"GROUP ", "SORTENTSTABLE "});
    for (const auto& [h, e] : new_entities.items()) {
      if (e["_type"] == "GROUP") {
        EXPECT_EQ(e["_members"], json::array({Handle("kept", 0)}));
      }
      if (e["_type"] == "SORTENTSTABLE") {
        EXPECT_EQ(e["_table"].size(), 1u);
      }
    }
  }
  EXPECT_EQ(changed, expected_changes);
  EXPECT_EQ(cad_->Updates(copies[0]), 1);
}

// Four runs, named for example "R12_LF" and "R2018_CRLF".
INSTANTIATE_TEST_SUITE_P(VersionsAndLineEndings, CadOnDrawing,
                         ::testing::Combine(::testing::Values("R12", "R2018"), ::testing::Bool()),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param)) +
                                  (std::get<1>(test.param) ? "_CRLF" : "_LF");
                         });

// The R2018 drawing as ezdxf writes it or, with `kDxflib`, with the layer and
// colour behind the entity's own subclass marker (`100 AcDbEntity`,
// `100 AcDbLine`, `8 ...`), as dxflib writes them for QCAD and older LibreCAD.
template <bool kDxflib>
class CadOn : public ::testing::Test {
 protected:
  CadOn() { doc_ = cad_.GetObject("AutoCAD.Application")->ActiveDocument(); }
  std::string Handle(const char* group, std::size_t index) const {
    return fixture_[group].at(index).get<std::string>();
  }
  ScratchFolder folder_;  // members are made in this order
  // The lambda writes the drawing, and for the dxflib variant rewrites its layout, during member
  // initialisation. This ties the file being complete to the declaration order.
  json fixture_ = [this] {
    json made = testing::MakeDrawing(folder_ / "kaart.dxf", "R2018");
    if (kDxflib) testing::ToDxflibLayout(folder_ / "kaart.dxf");
    return made;
  }();
  // Declared after fixture_, so DxfCad opens the file only once it has been fully written.
  DxfCad cad_{folder_ / "kaart.dxf"};
  std::shared_ptr<host::CadDocument> doc_;
};
using Cad = CadOn<false>;
using DxflibLayout = CadOn<true>;

TEST_F(Cad, PreviousSelectionFilteredByBlockAndLayerInItsOrder) {
  // The previous selection holds a line, a repeated tree, an unknown handle and a presentation
  // entity, to show what the filter drops.
  cad_.SetPreviousSelection({Handle("kept", 0), Handle("trees", 2), Handle("present", 0), "FFFFFF",
                             Handle("trees", 0), Handle("trees", 2)});
  host::CadSelectionSets& sets = doc_->SelectionSets();
  const auto set = sets.Add("Previous");
  // Set names must be unique regardless of case.
  EXPECT_THROW(sets.Add("PREVIOUS"), base::Error);
  // Filters by group codes 2 (block name) and 8 (layer), matched regardless of case. Only trees 2
  // and 0 pass, in the order of the previous list, each once.
  set->Select(3, {}, {}, {{2, "boom"}, {8, "BOMEN"}});
  ASSERT_EQ(set->Count(), 2);
  EXPECT_EQ(set->Item(0)->Handle(), Handle("trees", 2));
  EXPECT_EQ(set->Item(1)->Handle(), Handle("trees", 0));
  EXPECT_THROW(set->Item(2), base::Error);

  const auto by_layer = sets.Add("Layer");
  by_layer->Select(3, {}, {}, {{8, "gr_present"}});
  ASSERT_EQ(by_layer->Count(), 1);  // the kept line is on layer 0
  EXPECT_EQ(by_layer->Item(0)->Handle(), Handle("present", 0));
  // Mode 1 and a filter on group code 0 are both refused.
  EXPECT_THROW(by_layer->Select(1, {}, {}, {}), base::Error);
  EXPECT_THROW(by_layer->Select(3, {}, {}, {{0, "LINE"}}), base::Error);

  EXPECT_EQ(sets.Count(), 2);
  // Clear empties the set but keeps it in the collection. Delete removes it, after which its name
  // can be added again.
  set->Clear();
  EXPECT_EQ(set->Count(), 0);
  set->Delete();
  ASSERT_EQ(sets.Count(), 1);
  EXPECT_EQ(sets.Item(0)->Name(), "Layer");
  EXPECT_NO_THROW(sets.Add("Previous"));
  EXPECT_FALSE(cad_.drawing().Changed());
}

TEST_F(Cad, RefusalsChangeNothing) {
  // Each call here must throw or do nothing before anything in the drawing changes. Refused cases
  // include a command other than the layer erase, a missing "\r", a quote inside the name, an
  // unknown block, the model space block and a zero scale.
  EXPECT_THROW(doc_->SendCommand("ERASE\r"), base::Error);
  EXPECT_THROW(doc_->SendCommand("(VerwijderPreslayer \"gr_present\")"), base::Error);
  EXPECT_THROW(doc_->SendCommand("(VerwijderPreslayer \"a\"b\")\r"), base::Error);
  EXPECT_THROW(doc_->InsertBlock({}, "GEENBLOK", 1, 1, 1, 0), base::Error);
  EXPECT_THROW(doc_->InsertBlock({}, "*Model_Space", 1, 1, 1, 0), base::Error);
  EXPECT_THROW(doc_->InsertBlock({}, "BOOM", 0, 1, 1, 0), base::Error);
  EXPECT_THROW(doc_->Layers().Add("gr:present"), base::Error);
  EXPECT_THROW(doc_->Layers().Add(""), base::Error);
  EXPECT_THROW(doc_->Layers().Item("Bomen")->SetFreeze(true), base::Error);  // the current layer
  const auto tree = doc_->HandleToObject(Handle("trees", 0));
  EXPECT_THROW(tree->SetLayer("Nergens"), base::Error);
  // Colours 257 and -1 are refused. 256 is accepted but, being the tree's colour already, leaves
  // the drawing unchanged.
  EXPECT_THROW(tree->SetColor(257), base::Error);
  EXPECT_THROW(tree->SetColor(-1), base::Error);
  tree->SetColor(256);  // by layer already
  tree->Highlight(true);
  // A highlight is recorded by the CAD object, not written into the drawing.
  EXPECT_TRUE(cad_.Highlighted(Handle("trees", 0)));
  EXPECT_FALSE(cad_.drawing().Changed());

  // The automation code tells a missing item and a missing program apart
  // by these numbers, as the runtime's callers do.
  const auto number = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const base::Error& e) {
      return e.Number();
    }
    return 0;
  };
  EXPECT_EQ(number([&] { cad_.GetObject("Excel.Application"); }), base::kCantCreateObject);
  EXPECT_EQ(number([&] { doc_->Layers().Item(-1); }), base::kSubscriptOutOfRange);
  EXPECT_EQ(number([&] { doc_->SelectionSets().Item(0); }), base::kSubscriptOutOfRange);
}

TEST_F(Cad, PromptsGoToTheSinkAndCommandsIgnoreNameCase) {
  std::string shown;
  cad_.SetPromptSink([&](std::string_view text) { shown += text; });
  // Prompts reach the sink verbatim and concatenated, with no newline added.
  doc_->Prompt(".");
  doc_->Prompt("Klaar!\n");
  EXPECT_EQ(shown, ".Klaar!\n");

  // Neither the command name nor the layer name depends on case, and erasing marks the drawing
  // changed.
  doc_->SendCommand("(verwijderpreslayer \"GR_Present\")\r");
  for (const json& h : fixture_["present"]) {
    EXPECT_EQ(doc_->HandleToObject(h.get<std::string>()), nullptr);
  }
  EXPECT_TRUE(cad_.drawing().Changed());
}

TEST_F(DxflibLayout, ReadsAndPicksByTheLayerWhereItStands) {
  for (std::size_t i = 0; i < fixture_["trees"].size(); ++i) {
    // In this layout the layer is read after the subclass marker, where it stands, and still gives
    // the same layers.
    EXPECT_EQ(doc_->HandleToObject(Handle("trees", i))->Layer(), "Bomen");
  }
  EXPECT_EQ(doc_->HandleToObject(Handle("present", 0))->Color(), 1);
  EXPECT_EQ(doc_->HandleToObject(Handle("kept", 0))->Layer(), "0");
  EXPECT_EQ(doc_->HandleToObject(Handle("kept", 1))->Layer(), "Other");

  cad_.SetPreviousSelection({Handle("kept", 0), Handle("trees", 1), Handle("present", 0),
                             Handle("trees", 0), Handle("kept", 1)});
  const auto set = doc_->SelectionSets().Add("Bomen");
  // Filtering by layer works on this layout as well and keeps the previous-selection order.
  set->Select(3, {}, {}, {{8, "Bomen"}});
  ASSERT_EQ(set->Count(), 2);
  EXPECT_EQ(set->Item(0)->Handle(), Handle("trees", 1));
  EXPECT_EQ(set->Item(1)->Handle(), Handle("trees", 0));
}

TEST_F(DxflibLayout, EditsChangeTheLayerAndColourWhereTheyStand) {
  doc_->HandleToObject(Handle("trees", 0))->SetColor(3);    // had none
  doc_->HandleToObject(Handle("present", 0))->SetColor(4);  // had 1
  doc_->HandleToObject(Handle("kept", 1))->SetLayer("Bomen");
  doc_->SendCommand("(VerwijderPreslayer \"0\")\r");
  cad_.drawing().Save();

  const json after = testing::Dump(folder_ / "kaart.dxf");
  EXPECT_TRUE(after["errors"].empty()) << after["errors"];
  EXPECT_TRUE(after["fixes"].empty()) << after["fixes"];
  // No entity may gain a second layer or colour tag; each edit must rewrite the tag where it
  // stands.
  EXPECT_TRUE(after["raw"]["repeated_common_codes"].empty())
      << after["raw"]["repeated_common_codes"];
  EXPECT_TRUE(after["raw"]["dangling"].empty()) << after["raw"]["dangling"];
  const json& entities = after["entities"];
  EXPECT_FALSE(entities.contains(Handle("kept", 0)));  // the only entity on layer 0
  EXPECT_EQ(entities[Handle("trees", 0)]["color"], "3");
  EXPECT_EQ(entities[Handle("present", 0)]["color"], "4");
  EXPECT_EQ(entities[Handle("kept", 1)]["layer"], "'Bomen'");
  // Erasing layer "0" must spare every tree, every presentation entity and the third kept entity.
  for (const char* group : {"trees", "present"}) {
    for (const json& h : fixture_[group]) EXPECT_TRUE(entities.contains(h)) << group << " " << h;
  }
  EXPECT_TRUE(entities.contains(Handle("kept", 2)));
}

TEST(ErasingALayer, LeavesADrawingThatAuditsCleanWhicheverLayerItIs) {
  ScratchFolder folder;
  const auto made = folder / "made.dxf";
  const json layers = testing::MakeLinkedDrawing(made);
  const json before = testing::Dump(made);
  const auto clean = [](const json& dump) {
    return dump["errors"].empty() && dump["fixes"].empty() && dump["raw"]["dangling"].empty() &&
           dump["raw"]["inconsistent"].empty() && dump["raw"]["duplicates"].empty();
  };
  ASSERT_TRUE(clean(before)) << before["errors"] << before["fixes"] << before["raw"];
  // Each layer is erased from its own copy of the same linked drawing, so each run starts from
  // identical links.
  for (const auto& [layer, handles] : layers.items()) {
    SCOPED_TRACE(layer);
    const auto path = folder / (layer + ".dxf");
    std::filesystem::copy_file(made, path);
    {
      // The block ends the CadDocument's lifetime before the judge reads the saved file.
      DxfCad cad(path);
      cad.GetObject("AutoCAD.Application")
          ->ActiveDocument()
          ->SendCommand("(VerwijderPreslayer \"" + layer + "\")\r");
      cad.drawing().Save();
    }
    const json after = testing::Dump(path);
    EXPECT_TRUE(clean(after)) << after["errors"] << after["fixes"] << "\ndangling "
                              << after["raw"]["dangling"] << "\ninconsistent "
                              << after["raw"]["inconsistent"];
    // Exactly the entities of the erased layer must be gone, and all others kept.
    for (const auto& [other, entities] : layers.items()) {
      for (const json& h : entities) {
        EXPECT_EQ(after["entities"].contains(h.get<std::string>()), other != layer)
            << other << " " << h;
      }
    }
  }
}

// R12 as old programs write it: no header, no handles.
TEST(CadOnMinimalR12, InsertsWithoutHandlesAndEzdxfReadsIt) {
  ScratchFolder folder;
  // A minimal R12 drawing with no header and no handles: a layer table with a count of 1, one
  // block BOOM and one line.
  const std::string text =
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\n0\n70\n0\n62\n7\n6\n"
      "CONTINUOUS\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nBOOM\n70\n0\n"
      "10\n0.0\n20\n0.0\n30\n0.0\n0\nCIRCLE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n40\n1.0\n0\nENDBLK\n"
      "8\n0\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n"
      "1.0\n21\n1.0\n31\n0.0\n0\nENDSEC\n0\nEOF\n";
  const auto path = folder / "oud.dxf";
  testing::WriteBytes(path, text);
  {
    DxfCad cad(path);
    auto doc = cad.GetObject("AutoCAD.Application")->ActiveDocument();
    doc->Layers().Add("gr_present")->SetLayerOn(false);
    // The block name is matched regardless of case and reported as the block's own name, "BOOM".
    // Without handles in the file, the insert gets an empty handle.
    const auto copy = doc->InsertBlock({2.5, -1, 0}, "boom", 1, 1, 1, 0);
    copy->SetLayer("gr_present");
    copy->SetColor(3);
    EXPECT_EQ(copy->Handle(), "");
    EXPECT_EQ(copy->Name(), "BOOM");
    cad.drawing().Save();
  }
  const std::string written = testing::ReadBytes(path);
  // Adding a layer must raise the table's count from 1 to 2.
  EXPECT_NE(written.find("0\nTABLE\n2\nLAYER\n70\n2\n"), std::string::npos);
  // The insert is written at the end of ENTITIES, after the line, with its layer, colour, name and
  // point.
  EXPECT_NE(written.find("0\nINSERT\n8\ngr_present\n62\n3\n2\nBOOM\n10\n2.5\n20\n-1.0\n30\n0.0\n"
                         "0\nENDSEC\n"),
            std::string::npos)
      << written;
  const json dump = testing::Dump(path);
  EXPECT_TRUE(dump["errors"].empty()) << dump["errors"];
  EXPECT_FALSE(dump["layers"]["gr_present"]["on"].get<bool>());
  EXPECT_EQ(dump["raw"]["entity_types"], (json{{"LINE", 1}, {"INSERT", 1}}));
}

}  // namespace
}  // namespace arv::dxf
