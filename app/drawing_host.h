// The CAD host the server attaches to: the drawing open in this session,
// which the map window may replace by another, or none, when attaching
// fails as it would without a CAD program. What the CAD side sets for the
// add-on (the login, where prompts go) holds for every drawing opened.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dxf/drawing_session.h"
#include "platform/dxf/dxf_cad.h"
#include "src/host/cad.h"

namespace arv::app {

class DrawingHost : public host::CadHost {
 public:
  // `login`: what LOGINNAME gives and the lock names; none: the system's.
  // `missing` hears, once, that the add-on looked for a drawing in vain.
  DrawingHost(std::optional<std::string> login, std::function<void()> missing);

  // Opens the drawing and holds it; the one open before is let go unsaved.
  // Raises base::Error when it cannot be read.
  void Open(const std::filesystem::path& file);
  void Close();

  dxf::DrawingSession* session() { return session_.get(); }
  dxf::DxfCad* cad() { return cad_.get(); }
  dxf::Drawing* drawing() { return session_ ? session_->drawing().get() : nullptr; }

  void SetPromptSink(std::function<void(std::string_view)> sink);
  // The picked symbols, in the order picked, as the previous selection, with
  // USERS3 as the CAD side sets it for an empty pick.
  void Select(std::vector<std::string> handles);

  std::shared_ptr<host::CadApplication> GetObject(std::string_view prog_id) override;

 private:
  std::optional<std::string> login_;
  std::function<void()> missing_;
  bool told_ = false;
  std::function<void(std::string_view)> prompt_;
  std::unique_ptr<dxf::DrawingSession> session_;
  std::unique_ptr<dxf::DxfCad> cad_;
};

}  // namespace arv::app
