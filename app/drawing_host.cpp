/*
 * Holds the one drawing session and the CAD object built on it that the add-on sees, and answers
 * GetObject from whichever pair is current. The login and the prompt sink are kept so that each
 * CAD object made by a later Open gets them again. Select passes the map's pick on to the current
 * CAD object.
 */
#include "app/drawing_host.h"

#include "platform/os/file_system.h"
#include "src/base/error.h"

namespace arv::app {

DrawingHost::DrawingHost(std::optional<std::string> login, std::function<void()> missing)
    : login_(std::move(login)), missing_(std::move(missing)) {}

void DrawingHost::Open(const std::filesystem::path& file) {
  // The same drawing again: its lock is let go first, or this very session
  // would find it held.
  std::error_code ec;
  // equivalent compares the files themselves, so another spelling of the same path also counts.
  // With the error code, a missing file just gives false here instead of throwing.
  if (session_ && std::filesystem::equivalent(session_->drawing()->Path(), file, ec)) Close();
  auto session = std::make_unique<dxf::DrawingSession>(file, login_.value_or(os::UserName()));
  auto cad = std::make_unique<dxf::DxfCad>(session->drawing());
  if (login_) cad->SetLoginName(*login_);
  if (prompt_) cad->SetPromptSink(prompt_);
  cad->SetUsers3("SELSETLEEG");
  // The new pair is built before anything is replaced, so a failed open leaves the previous
  // drawing in place, unless it was the same file. The old CAD object goes before the session it
  // was built on.
  cad_.reset();
  session_ = std::move(session);
  cad_ = std::move(cad);
}

void DrawingHost::Close() {
  cad_.reset();
  session_.reset();
}

void DrawingHost::SetPromptSink(std::function<void(std::string_view)> sink) {
  prompt_ = std::move(sink);
  if (cad_ && prompt_) cad_->SetPromptSink(prompt_);
}

void DrawingHost::Select(std::vector<std::string> handles) {
  if (!cad_) return;
  cad_->SetUsers3(handles.empty() ? "SELSETLEEG" : "");
  cad_->SetPreviousSelection(std::move(handles));
}

std::shared_ptr<host::CadApplication> DrawingHost::GetObject(std::string_view prog_id) {
  if (cad_) return cad_->GetObject(prog_id);
  // missing_ hears only the first lookup that finds no drawing, but every such lookup still
  // throws.
  if (!told_ && missing_) missing_();
  told_ = true;
  throw base::CannotCreateObjectError();
}

}  // namespace arv::app
