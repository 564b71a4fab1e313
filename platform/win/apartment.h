// The single-threaded apartment of a program's main thread, with OLE: the
// server's and the CAD side's stand-in's alike, for as long as it lives.
#pragma once

#include "platform/win/wide.h"
#include "platform/win/windows_api.h"
#include "src/base/error.h"

namespace arv::win {

class Apartment {
 public:
  Apartment() {
    const HRESULT result = OleInitialize(nullptr);
    if (FAILED(result)) {
      throw base::Error("Cannot enter a single-threaded apartment: " +
                        SystemMessage(static_cast<unsigned long>(result)));
    }
  }
  ~Apartment() { OleUninitialize(); }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
};

}  // namespace arv::win
