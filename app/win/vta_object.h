// The automation object VTAClass and its class factory. The dual interface's
// method and the late-bound Invoke run the same call on the one server of
// the process; an error that ends it goes back with its number and text.
#pragma once

#include "app/win/lifetime.h"
#include "platform/win/windows_api.h"
#include "src/automation/server.h"

namespace arv::win_server {

// Registers the factory of the class with COM for as long as it lives.
class ClassRegistration {
 public:
  ClassRegistration(const CLSID& clsid, automation::Server& server, Lifetime& lifetime,
                    ITypeInfo* type_info);
  ~ClassRegistration();
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;

 private:
  IClassFactory* factory_ = nullptr;
  DWORD cookie_ = 0;
};

}  // namespace arv::win_server
