#include "app/win/lifetime.h"

#include <gtest/gtest.h>

#include "platform/win/windows_api.h"

namespace arv::win_server {
namespace {

bool QuitPosted() {
  MSG message;
  return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

TEST(Lifetime, EndsWithTheLastClientUnlessADialogIsLoaded) {
  bool dialog_loaded = false;
  Lifetime lifetime([&] { return dialog_loaded; });

  // Two objects, or an object and a locked factory.
  lifetime.Lock();
  lifetime.Lock();
  lifetime.Unlock();
  EXPECT_FALSE(QuitPosted());

  // A dialog loaded by a call keeps the process after its last client.
  dialog_loaded = true;
  lifetime.Unlock();
  EXPECT_FALSE(QuitPosted());
  EXPECT_EQ(lifetime.Locks(), 0);

  // Once nothing holds it, the loop is told to stop, once.
  dialog_loaded = false;
  lifetime.Check();
  EXPECT_TRUE(QuitPosted());
  lifetime.Check();
  EXPECT_FALSE(QuitPosted());
}

}  // namespace
}  // namespace arv::win_server
