#include "app/win/message_boxes.h"

#include "platform/win/wide.h"
#include "platform/win/windows_api.h"

namespace arv::win_server {

namespace {

// No icon and no title of the message's own: the runtime shows the
// project's name. Topmost, since the server has no window of its own above
// the CAD program.
constexpr wchar_t kTitle[] = L"AcadArvelon";
constexpr UINT kStyle = MB_TOPMOST | MB_SETFOREGROUND | MB_TASKMODAL;

}  // namespace

void MessageBoxes::MsgBox(std::string_view text) {
  MessageBoxW(nullptr, win::Wide(text).c_str(), kTitle, MB_OK | kStyle);
}

bool MessageBoxes::AskYesNo(std::string_view text) {
  return MessageBoxW(nullptr, win::Wide(text).c_str(), kTitle, MB_YESNO | kStyle) == IDYES;
}

}  // namespace arv::win_server
