// When the server process ends: it lives while a client holds an object (or
// has locked the class factory) or a dialog is loaded; once neither holds,
// its message loop is told to stop. ShutDown ends it without asking.
#pragma once

#include <functional>

namespace arv::win_server {

class Lifetime {
 public:
  // True while a dialog of the server is loaded.
  explicit Lifetime(std::function<bool()> dialogs_loaded)
      : dialogs_loaded_(std::move(dialogs_loaded)) {}

  void Lock() { ++locks_; }
  void Unlock();
  // After a call: the last reference may have gone while a dialog was about
  // to be loaded, or a dialog may have been unloaded.
  void Check();
  int Locks() const { return locks_; }

 private:
  std::function<bool()> dialogs_loaded_;
  int locks_ = 0;
  bool quitting_ = false;
};

}  // namespace arv::win_server
