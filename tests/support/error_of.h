// The message of the error an action raises, or "no error": lets a table of
// failure cases compare messages without a try block per case.
#pragma once

#include <functional>
#include <string>

#include "src/base/error.h"

namespace arv::test_support {

inline std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const base::Error& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace arv::test_support
