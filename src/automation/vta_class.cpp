#include "src/automation/vta_class.h"

#include "src/automation/server.h"

namespace arv::automation {

base::Variant VTAClass::StartArvelon(std::string StartArg) {
  server_.State().StartArg = std::move(StartArg);
  server_.RunMode();
  return base::Variant();
}

}  // namespace arv::automation
