#include "src/base/error.h"

namespace arv::base {

namespace {
std::string WithDetail(const std::string& head, const std::string& detail) {
  return detail.empty() ? head : head + ": " + detail;
}
}  // namespace

Error OverflowError() {
  return Error("Overflow", kOverflow);
}

Error TypeMismatchError(const std::string& detail) {
  return Error(WithDetail("Type mismatch", detail), kTypeMismatch);
}

Error InvalidUseOfNullError() {
  return Error("Invalid use of Null", kInvalidUseOfNull);
}

Error InvalidCallError(const std::string& detail) {
  return Error(WithDetail("Invalid procedure call or argument", detail), kInvalidCall);
}

}  // namespace arv::base
