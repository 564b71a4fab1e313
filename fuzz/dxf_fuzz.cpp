// The drawing: load from text, edit (add a layer, insert a block, erase a
// layer, set colours and layer flags), save to a temporary folder, read the
// file back. Input: the DXF text. A refused file or edit is a base::Error;
// what is saved must read back as the same drawing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/dxf/drawing.h"
#include "src/base/error.h"
#include "src/base/variant.h"
#include "tests/support/temp_folder.h"

namespace {

namespace dxf = arv::dxf;
using arv::fuzz::Check;

template <typename F>
void Try(F&& f) {
  try {
    f();
  } catch (const arv::base::Error& e) {
    arv::fuzz::Refused(e.what());
  }
}

void Edit(dxf::Drawing& drawing) {
  const std::size_t layers = drawing.LayerCount();
  Try([&] {
    const dxf::RecordId added = drawing.AddLayer("Arv_Fuzz");
    Check(drawing.FindLayer("ARV_FUZZ") == added, "an added layer is found");
  });
  if (layers > 0) {
    const dxf::RecordId first = drawing.LayerAt(0);
    Try([&] { drawing.SetLayerLocked(first, !drawing.LayerLocked(first)); });
    Try([&] { drawing.SetLayerFrozen(first, !drawing.LayerFrozen(first)); });
    Try([&] { drawing.SetLayerOn(first, !drawing.LayerOn(first)); });
  }
  Try([&] {
    const dxf::RecordId insert = drawing.InsertBlock({1.5, -2.25, 0}, "BOOM", 2, 2, 1, 45);
    drawing.SetEntityColor(insert, 3);
    drawing.SetEntityLayer(insert, "Arv_Fuzz");
    // The reference takes the block's own spelling, found in any letter case.
    Check(arv::base::LCase(drawing.BlockName(insert)) == "boom", "the insert names its block");
    drawing.InsertionPoint(insert);
  });
  // The entities with small handles: read them, colour them, move them.
  for (int h = 1; h < 0x60; ++h) {
    char handle[8];
    std::snprintf(handle, sizeof handle, "%X", h);
    const auto entity = drawing.FindEntity(handle);
    if (!entity) continue;
    Try([&] {
      drawing.EntityType(*entity);
      drawing.EntityHandle(*entity);
      drawing.EntityLayer(*entity);
      drawing.SetEntityColor(*entity, (drawing.EntityColor(*entity) + h) % 257);
      if (h % 3 == 0) drawing.SetEntityLayer(*entity, "Arv_Fuzz");
      if (drawing.EntityType(*entity) == "INSERT") {
        drawing.BlockName(*entity);
        drawing.InsertionPoint(*entity);
      }
    });
  }
  if (layers > 1) {
    Try([&] { drawing.EraseLayerEntities(drawing.LayerName(drawing.LayerAt(layers - 1))); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const arv::test_support::TempFolder folder;
  const std::filesystem::path path = folder / "fuzz.dxf";
  std::string saved;
  try {
    dxf::Drawing drawing(std::string(arv::fuzz::AsText(data, size)), path);
    drawing.Version();
    drawing.HeaderText("$CLAYER");
    for (std::size_t i = 0; i < drawing.LayerCount(); ++i) {
      drawing.LayerName(drawing.LayerAt(i));
    }
    Edit(drawing);
    saved = drawing.Text();
    drawing.Save();
  } catch (const arv::base::Error& e) {
    arv::fuzz::Refused(e.what());
    return 0;
  }
  try {
    const dxf::Drawing back(path);
    Check(back.Text() == saved, "a saved drawing reads back unchanged");
  } catch (const arv::base::Error& e) {
    Check(false, "a saved drawing cannot be read back", e.what());
  }
  return 0;
}
