/*
 * Builds every Error the layers raise from a fixed message head and the runtime's error number
 * from error.h. All but OverflowError and InvalidUseOfNullError also take an optional detail,
 * joined to the head by WithDetail.
 */
#include "src/base/error.h"

namespace arv::base {

namespace {
std::string WithDetail(const std::string& head, const std::string& detail) {
  // An empty detail leaves the head as it is, so no bare ": " ends a message. "Type mismatch" with
  // "x" gives "Type mismatch: x".
  return detail.empty() ? head : head + ": " + detail;
}
}  // namespace

Error OverflowError() {
  return Error("Overflow", kOverflow);
}

Error SubscriptOutOfRangeError(const std::string& detail) {
  return Error(WithDetail("Subscript out of range", detail), kSubscriptOutOfRange);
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

Error InvalidPropertyValueError(const std::string& detail) {
  return Error(WithDetail("Invalid property value", detail), kInvalidPropertyValue);
}

Error CannotCreateObjectError(const std::string& detail) {
  return Error(WithDetail("ActiveX component can't create object", detail), kCannotCreateObject);
}

Error ObjectDoesNotSupportError(const std::string& detail) {
  return Error(WithDetail("Object doesn't support this property or method", detail),
               kObjectDoesNotSupport);
}

}  // namespace arv::base
