// The CAD host as the system uses it: attach to the running CAD program, its
// active document, layers, selection sets, entities by handle, block
// insertion, command line and system variables. Only the operations the
// system calls are here. Errors are raised as base::Error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/variant.h"

namespace arv::host {

struct Point3 {
  double x = 0;
  double y = 0;
  double z = 0;
  bool operator==(const Point3&) const = default;
};

// A pair of a selection filter: group code 2 is the block name, 8 the layer.
struct FilterPair {
  std::int16_t code = 0;
  std::string value;
};

class CadEntity {
 public:
  virtual ~CadEntity() = default;
  virtual std::string Handle() const = 0;
  virtual bool IsBlockReference() const = 0;
  // Block name; raises an error for an entity that is no block reference.
  virtual std::string Name() const = 0;
  virtual std::string Layer() const = 0;
  virtual void SetLayer(const std::string& layer) = 0;
  // Colour number: 0 by block, 1..255, 256 by layer.
  virtual int Color() const = 0;
  virtual void SetColor(int color) = 0;
  virtual void Highlight(bool on) = 0;
  virtual void Update() = 0;
  // Raises an error for an entity that is no block reference.
  virtual Point3 InsertionPoint() const = 0;
};

class CadLayer {
 public:
  virtual ~CadLayer() = default;
  virtual std::string Name() const = 0;
  virtual bool Lock() const = 0;
  virtual bool Freeze() const = 0;
  virtual bool LayerOn() const = 0;
  virtual void SetLock(bool locked) = 0;
  virtual void SetFreeze(bool frozen) = 0;
  virtual void SetLayerOn(bool on) = 0;
};

class CadLayers {
 public:
  virtual ~CadLayers() = default;
  virtual int Count() const = 0;
  // By index from 0; raises an error outside the range.
  virtual std::shared_ptr<CadLayer> Item(int index) = 0;
  // By name, regardless of letter case as the CAD program does; raises an
  // error when there is no such layer.
  virtual std::shared_ptr<CadLayer> Item(std::string_view name) = 0;
  // Adds a layer; an existing layer of that name is returned unchanged.
  virtual std::shared_ptr<CadLayer> Add(std::string_view name) = 0;
};

class CadSelectionSet {
 public:
  virtual ~CadSelectionSet() = default;
  virtual std::string Name() const = 0;
  // Mode 3 takes the previous selection; the points are ignored by that mode.
  virtual void Select(int mode, const Point3& corner1, const Point3& corner2,
                      const std::vector<FilterPair>& filter) = 0;
  virtual void Clear() = 0;
  // Removes the set from the document's selection sets.
  virtual void Delete() = 0;
  virtual int Count() const = 0;
  virtual std::shared_ptr<CadEntity> Item(int index) = 0;
};

class CadSelectionSets {
 public:
  virtual ~CadSelectionSets() = default;
  virtual int Count() const = 0;
  virtual std::shared_ptr<CadSelectionSet> Item(int index) = 0;
  // Raises an error when a set of that name exists already.
  virtual std::shared_ptr<CadSelectionSet> Add(std::string_view name) = 0;
};

class CadDocument {
 public:
  virtual ~CadDocument() = default;
  // "DWGNAME", "CLAYER", "LoginName", "users3", ...
  virtual base::Variant GetVariable(std::string_view name) = 0;
  virtual CadLayers& Layers() = 0;
  virtual CadSelectionSets& SelectionSets() = 0;
  // nullptr when the drawing holds no entity of that handle.
  virtual std::shared_ptr<CadEntity> HandleToObject(std::string_view handle) = 0;
  // Inserts a block reference into model space.
  virtual std::shared_ptr<CadEntity> InsertBlock(const Point3& point, std::string_view block,
                                                 double x_scale, double y_scale, double z_scale,
                                                 double rotation) = 0;
  // A command line, carried out as typed (it ends in a carriage return).
  virtual void SendCommand(std::string_view command) = 0;
  // Writes to the command line (Utility.Prompt).
  virtual void Prompt(std::string_view text) = 0;
  virtual void Activate() = 0;
};

class CadApplication {
 public:
  virtual ~CadApplication() = default;
  virtual std::shared_ptr<CadDocument> ActiveDocument() = 0;
};

// Attaches to a running CAD program by its programmatic identifier; never
// starts one. Raises an error when none runs.
class CadHost {
 public:
  virtual ~CadHost() = default;
  virtual std::shared_ptr<CadApplication> GetObject(std::string_view prog_id) = 0;
};

}  // namespace arv::host
