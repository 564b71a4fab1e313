// A stand-in for the CAD program on Windows, for the tests and the scripted
// CAD side: any host::CadApplication (the DXF drawing, or a double) served
// over automation the way the CAD program serves its own, by member name and
// as strict about argument types (True/False as booleans, points as arrays
// of three doubles, filter codes as 16-bit integers). While a RunningCad
// lives, the object is the running "AutoCAD.Application" of the running
// object table, found by its ProgID.
#pragma once

#include <memory>

#include "platform/win/windows_api.h"
#include "src/host/cad.h"

namespace arv::win {

inline constexpr wchar_t kCadProgId[] = L"AutoCAD.Application";

// The application as an automation object (one reference for the caller).
IDispatch* ServeCadApplication(std::shared_ptr<host::CadApplication> application);

class RunningCad {
 public:
  // Registers the ProgID (under HKEY_LOCAL_MACHINE) and the object in the
  // running object table of the calling apartment.
  explicit RunningCad(std::shared_ptr<host::CadApplication> application);
  // Revokes the object and removes the ProgID again.
  ~RunningCad();
  RunningCad(const RunningCad&) = delete;
  RunningCad& operator=(const RunningCad&) = delete;

 private:
  IDispatch* object_ = nullptr;
  DWORD cookie_ = 0;
};

}  // namespace arv::win
