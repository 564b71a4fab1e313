// A form's state as one JSON object: the form's own properties and, per
// control in declaration order, the properties that apply to its kind.
#pragma once

#include <string>

#include "src/host/forms.h"

namespace arv::app {

std::string DumpForm(host::Form& form);

}  // namespace arv::app
