// A CAD program (the in-memory drawing, unless another is given) served as
// the running CAD program from an apartment of its own, so every call
// crosses apartments as a call to the CAD program does: VARIANTs and arrays
// are marshalled.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win/cad_stand_in/cad_stand_in.h"
#include "platform/win/windows_api.h"
#include "tests/doubles/fake_cad.h"

namespace arv::test_support {

class CadApartment {
 public:
  // Serves the application given, or else the in-memory drawing `cad`.
  explicit CadApartment(std::shared_ptr<host::CadApplication> application = nullptr) {
    if (!application) application = cad;
    thread_ = std::thread([this, application] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      {
        win::RunningCad running(application);
        {
          std::lock_guard lock(mutex_);
          running_ = &running;
          thread_id_ = GetCurrentThreadId();
        }
        ready_.notify_all();
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
      }
      CoUninitialize();
    });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return running_ != nullptr; });
  }
  ~CadApartment() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  win::RunningCad& running() { return *running_; }

  std::shared_ptr<doubles::FakeCad> cad = std::make_shared<doubles::FakeCad>();
  doubles::FakeDocument& doc() { return *cad->document; }

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  win::RunningCad* running_ = nullptr;
  DWORD thread_id_ = 0;
};

}  // namespace arv::test_support
