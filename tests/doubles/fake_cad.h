// An in-memory CAD program for unit tests: one document with layers, block
// references and other entities by handle, the previous selection set by
// the CAD side, system variables, selection sets with the filters on block
// name (2) and layer (8), and the prompts and commands sent to it.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "src/host/cad.h"

namespace arv::doubles {

struct FakeEntity {
  std::string handle;
  std::string type = "INSERT";
  std::string block;
  std::string layer = "0";
  int color = 256;
  host::Point3 point;
  double scale = 1;
  double rotation = 0;
  bool highlighted = false;
  int updates = 0;
};

struct FakeLayer {
  std::string name;
  bool locked = false;
  bool frozen = false;
  bool on = true;
};

class FakeDocument : public host::CadDocument {
 public:
  FakeDocument();
  ~FakeDocument() override;

  // The drawing, open to the test.
  std::deque<FakeLayer> layers;  // a deque keeps references to layers valid
  std::vector<std::shared_ptr<FakeEntity>> entities;
  std::set<std::string> blocks;
  std::vector<std::string> previous_selection;
  std::map<std::string, std::string> variables;  // by upper-case name
  std::vector<std::string> prompts;
  std::vector<std::string> commands;
  bool freeze_refused = false;  // setting Freeze raises an error
  int activations = 0;

  FakeEntity& AddInsert(const std::string& handle, const std::string& block,
                        const std::string& layer, host::Point3 point = {});
  FakeEntity& AddEntity(const std::string& handle, const std::string& type,
                        const std::string& layer);
  FakeLayer& AddLayer(const std::string& name);
  // Case-insensitive, as the CAD program looks layers up; nullptr if none.
  FakeLayer* FindLayer(const std::string& name);
  void SetVariable(const std::string& name, const std::string& value);
  std::vector<std::string> SelectionSetNames() const;
  // Entities inserted by InsertBlock, in order.
  std::vector<std::shared_ptr<FakeEntity>> inserted;

  base::Variant GetVariable(std::string_view name) override;
  host::CadLayers& Layers() override;
  host::CadSelectionSets& SelectionSets() override;
  std::shared_ptr<host::CadEntity> HandleToObject(std::string_view handle) override;
  std::shared_ptr<host::CadEntity> InsertBlock(const host::Point3& point, std::string_view block,
                                               double x_scale, double y_scale, double z_scale,
                                               double rotation) override;
  void SendCommand(std::string_view command) override;
  void Prompt(std::string_view text) override;
  void Activate() override { ++activations; }

 private:
  class Layers_;
  class SelectionSets_;
  std::unique_ptr<Layers_> layers_;
  std::unique_ptr<SelectionSets_> selection_sets_;
  int next_handle_ = 0x1000;
};

class FakeCad : public host::CadHost, public host::CadApplication {
 public:
  FakeCad();
  std::shared_ptr<FakeDocument> document;
  bool running = true;
  int attachments = 0;

  std::shared_ptr<host::CadApplication> GetObject(std::string_view prog_id) override;
  std::shared_ptr<host::CadDocument> ActiveDocument() override { return document; }
};

}  // namespace arv::doubles
