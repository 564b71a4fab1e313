// The in-memory drawing served as the running CAD program from an apartment
// of its own, so every call crosses apartments the way a call to the CAD
// program's process does: VARIANTs and arrays are marshalled.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win/cad_stand_in/cad_stand_in.h"
#include "tests/doubles/fake_cad.h"

namespace arv::test_support {

class CadApartment {
 public:
  CadApartment() {
    thread_ = std::thread([this] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      {
        win::RunningCad running(cad);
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
