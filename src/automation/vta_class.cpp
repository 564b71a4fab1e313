/*
 * Forwards the automation method unchanged to the server.
 */
#include "src/automation/vta_class.h"

#include "src/automation/server.h"

namespace arv::automation {

base::Variant VTAClass::StartArvelon(std::string StartArg) {
  return server_.StartArvelon(std::move(StartArg));
}

}  // namespace arv::automation
