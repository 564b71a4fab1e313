// The automation entry: the class the CAD side creates and its one method,
// StartArvelon, which the server carries out.
#pragma once

#include <string>

#include "src/base/variant.h"

namespace arv::automation {

class Server;

class VTAClass {
 public:
  explicit VTAClass(Server& server) : server_(server) {}

  // Always returns the empty value; errors nothing below handles reach the
  // caller as exceptions.
  base::Variant StartArvelon(std::string StartArg);

 private:
  Server& server_;
};

}  // namespace arv::automation
