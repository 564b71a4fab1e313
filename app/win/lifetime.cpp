/*
 * Unlock never takes the count below zero; Check posts WM_QUIT once, when no locks or loaded
 * dialogs remain.
 */
#include "app/win/lifetime.h"

#include "platform/win/windows_api.h"

namespace arv::win_server {

void Lifetime::Unlock() {
  if (locks_ > 0) --locks_;
  Check();
}

void Lifetime::Check() {
  if (quitting_ || locks_ > 0 || dialogs_loaded_()) return;
  quitting_ = true;
  PostQuitMessage(0);
}

}  // namespace arv::win_server
