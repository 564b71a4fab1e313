// The CAD host over automation: attaches to the running CAD program through
// the running object table (never starts one) and reaches every object of
// it late-bound, by member name, so no type library of the CAD program is
// needed. Calls the CAD program turns away while it is busy are retried by
// the message filter of the calling apartment (BusyRetry).
#pragma once

#include "platform/win/windows_api.h"
#include "src/host/cad.h"

namespace arv::win {

class DispatchCad : public host::CadHost {
 public:
  // No program of that identifier runs: the runtime's "can't create object".
  std::shared_ptr<host::CadApplication> GetObject(std::string_view prog_id) override;
};

// For as long as it lives, the calling single-threaded apartment retries a
// call the callee rejected as busy, every 100 ms up to `patience_ms`, and
// then gives up with the callee's rejection.
class BusyRetry {
 public:
  explicit BusyRetry(DWORD patience_ms = 60000);
  ~BusyRetry();
  BusyRetry(const BusyRetry&) = delete;
  BusyRetry& operator=(const BusyRetry&) = delete;

 private:
  IMessageFilter* filter_ = nullptr;
  IMessageFilter* previous_ = nullptr;
};

}  // namespace arv::win
