/*
 * Adapts a loaded DXF Drawing to the host's CAD interfaces. DxfCad is both host and application:
 * GetObject hands out the object itself, and ActiveDocument returns the one DocumentObject made in
 * the constructor. Every wrapper holds the same shared State and only a RecordId, so it reads and
 * writes the drawing anew on each call and sees later changes. State also carries what the caller
 * sets beforehand (previous selection, USERS texts, login, prompt sink). It also keeps in-memory
 * highlight, update and activation counts, which the DxfCad query methods read back. Selection
 * sets live in State and point back to it, which is why the destructor clears them.
 */
#include "platform/dxf/dxf_cad.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <unordered_set>

#include "platform/dxf/text_codec.h"
#include "platform/os/file_system.h"
#include "src/base/error.h"
#include "src/base/text.h"
#include "src/base/variant.h"

namespace arv::dxf {

namespace {

// A command line made visible in an error: control characters spelled out.
std::string Visible(std::string_view text) {
  // Escapes only carriage return and line feed, so a command ending in a CR shows its last
  // characters as \")\r on one line.
  std::string out;
  for (const char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Kept per entity in State::marks and created on first use by operator[], so an entity never
// highlighted or updated has no entry.
struct Marks {
  bool highlighted = false;
  int updates = 0;
};

// Declared at this namespace level because State names it; its definition below stays outside the
// anonymous namespace so that it is the same class.
class SelectionSetObject;

struct DxfCad::State {
  std::shared_ptr<Drawing> drawing;
  // Handles in the order they were set; Select mode 3 reads them.
  std::vector<std::string> previous;
  // USERS1 to USERS5 at indexes 0 to 4.
  std::array<std::string, 5> users;
  // Empty until SetLoginName; LOGINNAME then falls back to os::UserName().
  std::optional<std::string> login;
  // Empty until SetPromptSink; Prompt then writes to standard output.
  std::function<void(std::string_view)> prompt;
  std::map<RecordId, Marks> marks;
  // Owns every selection set; SelectionSets().Item indexes this vector.
  std::vector<std::shared_ptr<SelectionSetObject>> sets;
  int activations = 0;
};

using State = DxfCad::State;

namespace {

// Holds no entity data of its own; each getter and setter goes through the shared drawing by id.
class EntityObject : public host::CadEntity {
 public:
  EntityObject(std::shared_ptr<State> state, RecordId id) : state_(std::move(state)), id_(id) {}
  std::string Handle() const override { return drawing().EntityHandle(id_); }
  bool IsBlockReference() const override { return drawing().EntityType(id_) == "INSERT"; }
  std::string Name() const override { return drawing().BlockName(id_); }
  std::string Layer() const override { return drawing().EntityLayer(id_); }
  void SetLayer(const std::string& layer) override { drawing().SetEntityLayer(id_, layer); }
  int Color() const override { return drawing().EntityColor(id_); }
  void SetColor(int color) override { drawing().SetEntityColor(id_, color); }
  void Highlight(bool on) override {
    drawing().EntityType(id_);  // an erased entity raises
    state_->marks[id_].highlighted = on;
  }
  // The same check as Highlight comes first; operator[] starts a new mark at zero, so the first
  // Update leaves a count of 1.
  void Update() override {
    drawing().EntityType(id_);
    ++state_->marks[id_].updates;
  }
  // Copies the drawing's Point field by field into the host's Point3.
  host::Point3 InsertionPoint() const override {
    const Point p = drawing().InsertionPoint(id_);
    return {p.x, p.y, p.z};
  }

 private:
  Drawing& drawing() const { return *state_->drawing; }
  std::shared_ptr<State> state_;
  RecordId id_;
};

// Same pattern as EntityObject, keyed by a layer record id.
class LayerObject : public host::CadLayer {
 public:
  LayerObject(std::shared_ptr<State> state, RecordId id) : state_(std::move(state)), id_(id) {}
  std::string Name() const override { return drawing().LayerName(id_); }
  bool Lock() const override { return drawing().LayerLocked(id_); }
  bool Freeze() const override { return drawing().LayerFrozen(id_); }
  bool LayerOn() const override { return drawing().LayerOn(id_); }
  void SetLock(bool locked) override { drawing().SetLayerLocked(id_, locked); }
  void SetFreeze(bool frozen) override { drawing().SetLayerFrozen(id_, frozen); }
  void SetLayerOn(bool on) override { drawing().SetLayerOn(id_, on); }

 private:
  Drawing& drawing() const { return *state_->drawing; }
  std::shared_ptr<State> state_;
  RecordId id_;
};

class LayersObject : public host::CadLayers {
 public:
  explicit LayersObject(std::shared_ptr<State> state) : state_(std::move(state)) {}
  int Count() const override { return static_cast<int>(state_->drawing->LayerCount()); }
  std::shared_ptr<host::CadLayer> Item(int index) override {
    // Valid indexes are 0 to Count()-1, checked against the current count on each call; with 3
    // layers, index 3 throws.
    if (index < 0 || index >= Count()) {
      throw base::SubscriptOutOfRangeError("layer index " + std::to_string(index) +
                                           " is out of range");
    }
    return std::make_shared<LayerObject>(state_,
                                         state_->drawing->LayerAt(static_cast<std::size_t>(index)));
  }
  std::shared_ptr<host::CadLayer> Item(std::string_view name) override {
    const auto id = state_->drawing->FindLayer(name);
    if (!id) throw base::Error("the drawing has no layer \"" + std::string(name) + "\"");
    return std::make_shared<LayerObject>(state_, *id);
  }
  // Returns a wrapper for whatever id AddLayer gives.
  std::shared_ptr<host::CadLayer> Add(std::string_view name) override {
    return std::make_shared<LayerObject>(state_, state_->drawing->AddLayer(name));
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace

// Items are entity ids in the order they were added, with no duplicates.
class SelectionSetObject : public host::CadSelectionSet {
 public:
  SelectionSetObject(std::shared_ptr<State> state, std::string name)
      : state_(std::move(state)), name_(std::move(name)) {}
  std::string Name() const override { return name_; }
  void Select(int mode, const host::Point3&, const host::Point3&,
              const std::vector<host::FilterPair>& filter) override {
    // Only mode 3 is handled; the two points are not used. Every filter pair is checked before
    // anything is added, so a bad request leaves the set unchanged.
    if (mode != 3) {
      throw base::Error("selection mode " + std::to_string(mode) +
                        " is not supported; only 3 (the previous selection) is");
    }
    for (const host::FilterPair& pair : filter) {
      if (pair.code != 2 && pair.code != 8) {
        throw base::Error("selection filter code " + std::to_string(pair.code) +
                          " is not supported; only 2 (block name) and 8 (layer) are");
      }
    }
    Drawing& drawing = *state_->drawing;
    // Seeded with the current items so that a repeated Select only appends new ones: items [A] and
    // previous [A, B, A] give [A, B].
    std::unordered_set<RecordId> present(items_.begin(), items_.end());
    for (const std::string& handle : state_->previous) {
      const auto id = drawing.FindEntity(handle);
      // A handle the drawing no longer resolves is skipped without error.
      if (!id || present.count(*id) != 0) continue;
      // Every pair must match; an empty filter matches every entity, as all_of over nothing is
      // true. Code 2 also requires an INSERT. Names compare without case, and two code 8 pairs
      // naming different layers never match together.
      const bool match = std::all_of(filter.begin(), filter.end(), [&](const host::FilterPair& f) {
        if (f.code == 2) {
          return drawing.EntityType(*id) == "INSERT" && base::EqualsIgnoreCase(drawing.BlockName(*id), f.value);
        }
        return base::EqualsIgnoreCase(drawing.EntityLayer(*id), f.value);
      });
      if (!match) continue;
      items_.push_back(*id);
      present.insert(*id);
    }
  }
  void Clear() override { items_.clear(); }
  // Removes the set from State::sets by pointer identity; a caller still holding it keeps a usable
  // object that is no longer listed.
  void Delete() override {
    std::erase_if(state_->sets, [this](const auto& set) { return set.get() == this; });
  }
  int Count() const override { return static_cast<int>(items_.size()); }
  // Each call makes a new EntityObject; two calls for one index share the id and therefore the
  // marks.
  std::shared_ptr<host::CadEntity> Item(int index) override {
    if (index < 0 || index >= Count()) {
      throw base::SubscriptOutOfRangeError("selection index " + std::to_string(index) +
                                           " is out of range");
    }
    return std::make_shared<EntityObject>(state_, items_[static_cast<std::size_t>(index)]);
  }

 private:
  std::shared_ptr<State> state_;
  std::string name_;
  std::vector<RecordId> items_;
};

namespace {

class SelectionSetsObject : public host::CadSelectionSets {
 public:
  explicit SelectionSetsObject(std::shared_ptr<State> state) : state_(std::move(state)) {}
  int Count() const override { return static_cast<int>(state_->sets.size()); }
  std::shared_ptr<host::CadSelectionSet> Item(int index) override {
    if (index < 0 || index >= Count()) {
      throw base::SubscriptOutOfRangeError("selection set index " + std::to_string(index) +
                                           " is out of range");
    }
    return state_->sets[static_cast<std::size_t>(index)];
  }
  // Names clash regardless of case, so "Sel" fails once "SEL" exists. The stored pointer is
  // returned, so Item later yields this same object.
  std::shared_ptr<host::CadSelectionSet> Add(std::string_view name) override {
    if (name.empty()) throw base::Error("a selection set needs a name");
    for (const auto& set : state_->sets) {
      if (base::EqualsIgnoreCase(set->Name(), name)) {
        throw base::Error("a selection set \"" + std::string(name) + "\" exists already");
      }
    }
    state_->sets.push_back(std::make_shared<SelectionSetObject>(state_, std::string(name)));
    return state_->sets.back();
  }

 private:
  std::shared_ptr<State> state_;
};

class DocumentObject : public host::CadDocument {
 public:
  // Members initialize in declaration order: state_, then layers_ and selection_sets_, all from
  // the same state.
  explicit DocumentObject(std::shared_ptr<State> state)
      : state_(state), layers_(state), selection_sets_(state) {}

  // The name is uppercased first, so "dwgname" works. A few names are answered directly; any other
  // name is looked up as the header variable "$" plus the name and typed by its group code.
  base::Variant GetVariable(std::string_view name) override {
    const std::string key = base::UCase(name);
    Drawing& drawing = *state_->drawing;
    if (key == "DWGNAME") return base::Variant(drawing.Path().filename().string());
    // A drawing without $CLAYER reports layer "0".
    if (key == "CLAYER") return base::Variant(drawing.HeaderText("$CLAYER").value_or("0"));
    if (key == "LOGINNAME") return base::Variant(state_->login.value_or(os::UserName()));
    // Exactly USERS1 to USERS5; USERS3 reads users[2]. USERS6 or USERS10 fall through to the
    // header lookup.
    if (key.size() == 6 && key.starts_with("USERS") && key[5] >= '1' && key[5] <= '5') {
      return base::Variant(state_->users[static_cast<std::size_t>(key[5] - '1')]);
    }
    const std::string header = "$" + key;
    const auto code = drawing.HeaderCode(header);
    const auto text = drawing.HeaderText(header);
    // Missing code or text fails, and so do codes 10 to 39, which carry point coordinates in DXF.
    if (!code || !text || (*code >= 10 && *code < 40)) {
      throw base::Error("the system variable " + std::string(name) + " is not available");
    }
    const auto in = [&](int low, int high) { return *code >= low && *code <= high; };
    try {
      // Codes in these ranges give a 16-bit integer, 90 to 99 a 32-bit one, 40 to 59 and 140 to
      // 149 a double, anything else text. Code 70 with text "1" gives int16 1. stoi and stod read
      // a leading number and throw when there is none.
      if (in(60, 79) || in(170, 179) || in(270, 289) || in(290, 299) || in(370, 389)) {
        return base::Variant(static_cast<std::int16_t>(std::stoi(*text)));
      }
      if (in(90, 99)) return base::Variant(static_cast<std::int32_t>(std::stol(*text)));
      if (in(40, 59) || in(140, 149)) return base::Variant(std::stod(*text));
    } catch (const std::exception&) {
      throw base::Error("the header variable " + header + " holds no number: " + Shown(*text));
    }
    return base::Variant(*text);
  }
  host::CadLayers& Layers() override { return layers_; }
  host::CadSelectionSets& SelectionSets() override { return selection_sets_; }
  std::shared_ptr<host::CadEntity> HandleToObject(std::string_view handle) override {
    const auto id = state_->drawing->FindEntity(handle);
    if (!id) return nullptr;
    return std::make_shared<EntityObject>(state_, *id);
  }
  std::shared_ptr<host::CadEntity> InsertBlock(const host::Point3& point, std::string_view block,
                                               double x_scale, double y_scale, double z_scale,
                                               double rotation) override {
    const RecordId id = state_->drawing->InsertBlock({point.x, point.y, point.z}, block, x_scale,
                                                     y_scale, z_scale, rotation);
    return std::make_shared<EntityObject>(state_, id);
  }
  // Accepts only the head (compared without case), a layer name, and the tail exactly, including
  // its carriage return. A name containing a quote is refused. An empty name, head directly
  // followed by tail, is passed on as an empty layer.
  void SendCommand(std::string_view command) override {
    // The only command the system sends: the CAD side's function that
    // empties a layer, as a typed line (LISP names ignore letter case).
    constexpr std::string_view head = "(VERWIJDERPRESLAYER \"";
    constexpr std::string_view tail = "\")\r";
    const bool known = command.size() >= head.size() + tail.size() &&
                       base::EqualsIgnoreCase(command.substr(0, head.size()), head) && command.ends_with(tail);
    const std::string_view layer =
        known ? command.substr(head.size(), command.size() - head.size() - tail.size())
              : std::string_view();
    if (!known || layer.find('"') != std::string_view::npos) {
      throw base::Error("unknown command: " + Visible(command));
    }
    state_->drawing->EraseLayerEntities(layer);
  }
  // The flush makes a prompt with no line ending appear at once.
  void Prompt(std::string_view text) override {
    if (state_->prompt) {
      state_->prompt(text);
    } else {
      std::cout << text << std::flush;
    }
  }
  // Only counted; Activations() reads it back.
  void Activate() override { ++state_->activations; }

 private:
  std::shared_ptr<State> state_;
  LayersObject layers_;
  SelectionSetsObject selection_sets_;
};

}  // namespace

// A null drawing is refused before anything else; the document is made once and shared by every
// ActiveDocument call.
DxfCad::DxfCad(std::shared_ptr<Drawing> drawing) : state_(std::make_shared<State>()) {
  if (!drawing) throw base::Error("DxfCad needs a drawing");
  state_->drawing = std::move(drawing);
  document_ = std::make_shared<DocumentObject>(state_);
}

// Any failure of Drawing to load the path propagates from here.
DxfCad::DxfCad(const std::filesystem::path& path) : DxfCad(std::make_shared<Drawing>(path)) {}

DxfCad::~DxfCad() {
  // The sets point back at the state; break the cycle.
  state_->sets.clear();
}

Drawing& DxfCad::drawing() {
  return *state_->drawing;
}

void DxfCad::SetPreviousSelection(std::vector<std::string> handles) {
  state_->previous = std::move(handles);
}

// Index 1 to 5 maps to users[0] to users[4]; 0 or 6 throws.
void DxfCad::SetUsers(int index, std::string value) {
  if (index < 1 || index > 5)
    throw base::Error("USERS" + std::to_string(index) + " does not exist");
  state_->users[static_cast<std::size_t>(index - 1)] = std::move(value);
}

void DxfCad::SetLoginName(std::string name) {
  state_->login = std::move(name);
}

void DxfCad::SetPromptSink(std::function<void(std::string_view)> sink) {
  state_->prompt = std::move(sink);
}

// False for a handle the drawing does not know or an entity never marked.
bool DxfCad::Highlighted(std::string_view handle) const {
  const auto id = state_->drawing->FindEntity(handle);
  const auto it = id ? state_->marks.find(*id) : state_->marks.end();
  return it != state_->marks.end() && it->second.highlighted;
}

// 0 for a handle the drawing does not know or an entity never updated.
int DxfCad::Updates(std::string_view handle) const {
  const auto id = state_->drawing->FindEntity(handle);
  const auto it = id ? state_->marks.find(*id) : state_->marks.end();
  return it != state_->marks.end() ? it->second.updates : 0;
}

int DxfCad::Activations() const {
  return state_->activations;
}

// The program id must match exactly, letter case included. The aliasing constructor with an empty
// owner gives a pointer with no control block, so releasing it never deletes this object.
std::shared_ptr<host::CadApplication> DxfCad::GetObject(std::string_view prog_id) {
  if (prog_id != "AutoCAD.Application") {
    throw base::CannotCreateObjectError();
  }
  // The application lives as long as this object; hand out a non-owning
  // pointer, as the double does.
  return std::shared_ptr<host::CadApplication>(std::shared_ptr<void>(), this);
}

std::shared_ptr<host::CadDocument> DxfCad::ActiveDocument() {
  return document_;
}

}  // namespace arv::dxf
