// The one error type every layer raises. It carries the message the user or
// the caller of the automation entry sees, and where the runtime it stands in
// for had one, that runtime's error number (6 Overflow, 13 Type mismatch, ...).
#pragma once

#include <stdexcept>
#include <string>

namespace arv::base {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, int number = 0)
      : std::runtime_error(message), number_(number) {}
  int Number() const noexcept { return number_; }

 private:
  int number_;
};

enum ErrorNumber : int {
  kInvalidCall = 5,
  kOverflow = 6,
  kSubscriptOutOfRange = 9,
  kTypeMismatch = 13,
  kInvalidUseOfNull = 94,
  kInvalidPropertyArrayIndex = 381,
  kCantCreateObject = 429,
};

Error OverflowError();
Error TypeMismatchError(const std::string& detail = {});
Error InvalidUseOfNullError();
Error InvalidCallError(const std::string& detail = {});

}  // namespace arv::base
