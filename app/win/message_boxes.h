// The windowing seam's message boxes and questions on Windows. The forms are
// models here; their windows are the views', which show and hide them.
#pragma once

#include "src/host/forms.h"

namespace arv::win_server {

class MessageBoxes : public host::Windowing {
 public:
  void MsgBox(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
};

}  // namespace arv::win_server
