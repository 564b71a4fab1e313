/*
 * Stands in for the CAD host in tests. FakeDocument keeps plain lists of entities, layers, blocks
 * and variables, records each command and prompt, and hands out host interface objects that read
 * and write those lists directly. Entity wrappers share the FakeEntity with the document, so
 * anything done through the host interface is visible to the test at once, while layer wrappers
 * hold only a name and look the layer up again on each call. Selection sets fill themselves from
 * previous_selection through block and layer filters and drop themselves from their owning list on
 * Delete. Most name lookups ignore ASCII case, and FakeCad hands itself out as the application
 * only while running is set.
 */
#include "tests/doubles/fake_cad.h"

#include <algorithm>

#include "src/base/error.h"
#include "src/base/text.h"

namespace arv::doubles {

namespace {

// Folds ASCII letters only; the cast to unsigned char keeps bytes above 0x7F from reaching
// std::toupper as negative values, which the function does not accept.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Wraps the document's own FakeEntity through a shared pointer, so layer, colour and highlight
// changes land on the entity the test inspects.
class EntityObject : public host::CadEntity {
 public:
  explicit EntityObject(std::shared_ptr<FakeEntity> e) : e_(std::move(e)) {}
  std::string Handle() const override { return e_->handle; }
  bool IsBlockReference() const override { return e_->type == "INSERT"; }
  // Name and InsertionPoint exist only for block references; for any other entity type they throw
  // ObjectDoesNotSupportError, while layer and colour work on every entity.
  std::string Name() const override {
    Require();
    return e_->block;
  }
  std::string Layer() const override { return e_->layer; }
  void SetLayer(const std::string& layer) override { e_->layer = layer; }
  int Color() const override { return e_->color; }
  void SetColor(int color) override { e_->color = color; }
  void Highlight(bool on) override { e_->highlighted = on; }
  // Only counts the calls, so a test can check how often the code asked for a redraw.
  void Update() override { ++e_->updates; }
  host::Point3 InsertionPoint() const override {
    Require();
    return e_->point;
  }

 private:
  void Require() const {
    if (!IsBlockReference()) throw base::ObjectDoesNotSupportError();
  }
  std::shared_ptr<FakeEntity> e_;
};

// Holds a layer name, not a reference, and resolves it through FindLayer on each call; if no layer
// of that name exists, any access throws "Key not found".
class LayerObject : public host::CadLayer {
 public:
  LayerObject(FakeDocument& doc, std::string name) : doc_(doc), name_(std::move(name)) {}
  std::string Name() const override { return Get().name; }
  bool Lock() const override { return Get().locked; }
  bool Freeze() const override { return Get().frozen; }
  bool LayerOn() const override { return Get().on; }
  void SetLock(bool v) override { Get().locked = v; }
  void SetFreeze(bool v) override {
    // freeze_refused lets a test make freezing fail with this error, thrown before the layer
    // changes.
    if (doc_.freeze_refused) throw base::Error("Invalid layer", -2145386476);
    Get().frozen = v;
  }
  void SetLayerOn(bool v) override { Get().on = v; }

 private:
  FakeLayer& Get() const {
    FakeLayer* layer = doc_.FindLayer(name_);
    if (layer == nullptr) throw base::Error("Key not found");
    return *layer;
  }
  FakeDocument& doc_;
  std::string name_;
};

// Owner is the list of sets kept by SelectionSets_, which Delete edits to remove this set.
class SelectionSetObject : public host::CadSelectionSet {
 public:
  SelectionSetObject(FakeDocument& doc, std::string name,
                     std::vector<std::shared_ptr<SelectionSetObject>>& owner)
      : doc_(doc), name_(std::move(name)), owner_(owner) {}
  std::string Name() const override { return name_; }
  // Only mode 3 is supported and the two corner points are ignored. Handles are taken in the order
  // of previous_selection and compared exactly, handles no longer in the document are skipped, and
  // an entity is kept when it passes every filter pair, so an empty filter keeps all. Matches are
  // appended, so a second Select without Clear lists the same entities twice.
  void Select(int mode, const host::Point3&, const host::Point3&,
              const std::vector<host::FilterPair>& filter) override {
    if (mode != 3) throw base::Error("the double only knows selection mode 3 (previous)");
    for (const std::string& handle : doc_.previous_selection) {
      auto it = std::find_if(doc_.entities.begin(), doc_.entities.end(),
                             [&](const auto& e) { return e->handle == handle; });
      if (it == doc_.entities.end()) continue;
      const FakeEntity& e = **it;
      const bool match = std::all_of(filter.begin(), filter.end(), [&](const host::FilterPair& f) {
        // Code 2 matches the block name of block references only and code 8 the layer of any
        // entity. An unknown code throws only once an entity is tested, so an empty previous
        // selection never reaches it.
        if (f.code == 2) return e.type == "INSERT" && base::EqualsIgnoreCase(e.block, f.value);
        if (f.code == 8) return base::EqualsIgnoreCase(e.layer, f.value);
        throw base::Error("the double knows only the filter codes 2 and 8");
      });
      if (match) items_.push_back(*it);
    }
  }
  void Clear() override { items_.clear(); }
  void Delete() override {
    std::erase_if(owner_, [this](const auto& s) { return s.get() == this; });
  }
  int Count() const override { return static_cast<int>(items_.size()); }
  // Each call makes a new wrapper around the shared entity, so two wrappers for one item see the
  // same data.
  std::shared_ptr<host::CadEntity> Item(int index) override {
    if (index < 0 || index >= Count()) throw base::Error("Invalid index");
    return std::make_shared<EntityObject>(items_[static_cast<std::size_t>(index)]);
  }

 private:
  FakeDocument& doc_;
  std::string name_;
  std::vector<std::shared_ptr<SelectionSetObject>>& owner_;
  std::vector<std::shared_ptr<FakeEntity>> items_;
};

}  // namespace

class FakeDocument::Layers_ : public host::CadLayers {
 public:
  explicit Layers_(FakeDocument& doc) : doc_(doc) {}
  int Count() const override { return static_cast<int>(doc_.layers.size()); }
  std::shared_ptr<host::CadLayer> Item(int index) override {
    if (index < 0 || index >= Count()) throw base::Error("Invalid index");
    return std::make_shared<LayerObject>(doc_, doc_.layers[static_cast<std::size_t>(index)].name);
  }
  // Existence is checked ignoring case, but the wrapper keeps the name as given; FindLayer still
  // resolves it later because it ignores case too.
  std::shared_ptr<host::CadLayer> Item(std::string_view name) override {
    if (doc_.FindLayer(std::string(name)) == nullptr) throw base::Error("Key not found");
    return std::make_shared<LayerObject>(doc_, std::string(name));
  }
  // Returns the existing layer when one of that name exists in any case; otherwise creates it, so
  // calling Add twice never makes a second layer.
  std::shared_ptr<host::CadLayer> Add(std::string_view name) override {
    if (doc_.FindLayer(std::string(name)) == nullptr) doc_.AddLayer(std::string(name));
    return Item(name);
  }

 private:
  FakeDocument& doc_;
};

// sets is public so FakeDocument can list the set names for tests.
class FakeDocument::SelectionSets_ : public host::CadSelectionSets {
 public:
  explicit SelectionSets_(FakeDocument& doc) : doc_(doc) {}
  int Count() const override { return static_cast<int>(sets.size()); }
  std::shared_ptr<host::CadSelectionSet> Item(int index) override {
    if (index < 0 || index >= Count()) throw base::Error("Invalid index");
    return sets[static_cast<std::size_t>(index)];
  }
  // A name already in use, compared ignoring case, throws "Duplicate record name". Each new set
  // receives this list so that its Delete can remove it.
  std::shared_ptr<host::CadSelectionSet> Add(std::string_view name) override {
    for (const auto& s : sets) {
      if (base::EqualsIgnoreCase(s->Name(), name)) throw base::Error("Duplicate record name");
    }
    sets.push_back(std::make_shared<SelectionSetObject>(doc_, std::string(name), sets));
    return sets.back();
  }
  std::vector<std::shared_ptr<SelectionSetObject>> sets;

 private:
  FakeDocument& doc_;
};

// Starts with layer "0" and the variables the code reads, so CLAYER names a layer that exists.
FakeDocument::FakeDocument()
    : layers_(std::make_unique<Layers_>(*this)),
      selection_sets_(std::make_unique<SelectionSets_>(*this)) {
  AddLayer("0");
  SetVariable("DWGNAME", "Drawing1.dxf");
  SetVariable("CLAYER", "0");
  SetVariable("LoginName", "tester");
  SetVariable("users3", "");
}

FakeDocument::~FakeDocument() = default;

// Registers the block name so that later InsertBlock calls for it succeed.
FakeEntity& FakeDocument::AddInsert(const std::string& handle, const std::string& block,
                                    const std::string& layer, host::Point3 point) {
  FakeEntity& e = AddEntity(handle, "INSERT", layer);
  e.block = block;
  e.point = point;
  blocks.insert(block);
  return e;
}

// Creates the layer when it is missing, so every entity's layer can be found through Layers().
FakeEntity& FakeDocument::AddEntity(const std::string& handle, const std::string& type,
                                    const std::string& layer) {
  auto e = std::make_shared<FakeEntity>();
  e->handle = handle;
  e->type = type;
  e->layer = layer;
  if (FindLayer(layer) == nullptr) AddLayer(layer);
  entities.push_back(e);
  return *e;
}

// Appends without checking for duplicates; AddEntity and Layers_::Add check with FindLayer first.
FakeLayer& FakeDocument::AddLayer(const std::string& name) {
  layers.push_back(FakeLayer{name});
  return layers.back();
}

FakeLayer* FakeDocument::FindLayer(const std::string& name) {
  for (FakeLayer& layer : layers) {
    if (base::EqualsIgnoreCase(layer.name, name)) return &layer;
  }
  return nullptr;
}

// Keys are stored upper-cased and GetVariable upper-cases the lookup, so "clayer" and "CLAYER"
// reach the same value.
void FakeDocument::SetVariable(const std::string& name, const std::string& value) {
  variables[Upper(name)] = value;
}

std::vector<std::string> FakeDocument::SelectionSetNames() const {
  std::vector<std::string> names;
  for (const auto& s : selection_sets_->sets) names.push_back(s->Name());
  return names;
}

// An unknown name throws instead of returning an empty variant.
base::Variant FakeDocument::GetVariable(std::string_view name) {
  auto it = variables.find(Upper(name));
  if (it == variables.end())
    throw base::Error("Error getting system variable " + std::string(name));
  return base::Variant(it->second);
}

host::CadLayers& FakeDocument::Layers() {
  return *layers_;
}

host::CadSelectionSets& FakeDocument::SelectionSets() {
  return *selection_sets_;
}

// Handles compare ignoring case; with no match the result is nullptr.
std::shared_ptr<host::CadEntity> FakeDocument::HandleToObject(std::string_view handle) {
  for (const auto& e : entities) {
    if (base::EqualsIgnoreCase(e->handle, handle)) return std::make_shared<EntityObject>(e);
  }
  return nullptr;
}

// The block must already be known, compared with exact case. The new handle is next_handle_ in
// upper-case hex, for example 255 becomes "FF"; the y and z scales are ignored and the entity goes
// on layer "0", where it is also recorded in inserted.
std::shared_ptr<host::CadEntity> FakeDocument::InsertBlock(const host::Point3& point,
                                                           std::string_view block, double x_scale,
                                                           double, double, double rotation) {
  if (blocks.count(std::string(block)) == 0) {
    throw base::Error("Block " + std::string(block) + " is not defined in the drawing");
  }
  char handle[16];
  std::snprintf(handle, sizeof handle, "%X", next_handle_++);
  FakeEntity& e = AddInsert(handle, std::string(block), "0", point);
  e.scale = x_scale;
  e.rotation = rotation;
  inserted.push_back(entities.back());
  return std::make_shared<EntityObject>(entities.back());
}

// Each command is recorded before it is parsed, so an unknown command still shows in commands when
// it throws.
void FakeDocument::SendCommand(std::string_view command) {
  commands.emplace_back(command);
  const std::string_view head = "(VerwijderPreslayer \"";
  const std::string_view tail = "\")\r";
  if (!command.starts_with(head) || !command.ends_with(tail) ||
      command.size() < head.size() + tail.size()) {
    throw base::Error("Unknown command: " + std::string(command));
  }
  // For "(VerwijderPreslayer \"Pres\")\r" the name is Pres, and every entity on layer PRES, pres
  // or Pres is removed; the layer itself stays.
  const std::string layer(command.substr(head.size(), command.size() - head.size() - tail.size()));
  std::erase_if(entities, [&](const auto& e) { return base::EqualsIgnoreCase(e->layer, layer); });
}

void FakeDocument::Prompt(std::string_view text) {
  prompts.emplace_back(text);
}

FakeCad::FakeCad() : document(std::make_shared<FakeDocument>()) {}

// attachments counts each attempt, failed ones included. The call fails when the fake is not
// running or the program id differs in any character, case included.
std::shared_ptr<host::CadApplication> FakeCad::GetObject(std::string_view prog_id) {
  ++attachments;
  if (!running || prog_id != "AutoCAD.Application") {
    throw base::CannotCreateObjectError();
  }
  // The application object lives as long as the test's FakeCad; hand out a
  // non-owning pointer.
  return std::shared_ptr<host::CadApplication>(std::shared_ptr<void>(), this);
}

}  // namespace arv::doubles
