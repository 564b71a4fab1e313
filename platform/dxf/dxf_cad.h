// The CAD host seam on a DXF drawing: GetObject("AutoCAD.Application") gives
// the application whose active document is the loaded drawing. What the CAD
// program's own side provides is set here by its stand-in: the previous
// selection (handles, in the order the user picked), the USERS1..5 texts
// ("SELSETLEEG" in users3 for an empty pick), the login name (default: the
// operating system's user) and where command-line prompts go (default:
// standard output). The function VerwijderPreslayer of that side is carried
// out by SendCommand. Save the drawing through drawing().
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dxf/drawing.h"
#include "src/host/cad.h"

namespace arv::dxf {

class DxfCad : public host::CadHost, public host::CadApplication {
 public:
  explicit DxfCad(std::shared_ptr<Drawing> drawing);
  explicit DxfCad(const std::filesystem::path& path);
  ~DxfCad() override;

  Drawing& drawing();

  void SetPreviousSelection(std::vector<std::string> handles);
  // index 1..5 for USERS1..USERS5.
  void SetUsers(int index, std::string value);
  void SetUsers3(std::string value) { SetUsers(3, std::move(value)); }
  void SetLoginName(std::string name);
  void SetPromptSink(std::function<void(std::string_view)> sink);

  // Kept in memory only: a DXF file has no highlighting.
  bool Highlighted(std::string_view handle) const;
  int Updates(std::string_view handle) const;
  int Activations() const;

  std::shared_ptr<host::CadApplication> GetObject(std::string_view prog_id) override;
  std::shared_ptr<host::CadDocument> ActiveDocument() override;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<host::CadDocument> document_;
};

}  // namespace arv::dxf
