// The Windows side of the interrupt seam: a console's Ctrl+C stops the run as SIGINT does.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <stop_token>

#include "attached_console.h"
#include "runtime/interrupt.h"
#include "support/interrupt_reset.h"

namespace quellora {
namespace {

class InterruptWindows : public testing::InterruptReset {
 protected:
  void SetUp() override {
    InterruptReset::SetUp();
    if (const char* reason = testing::NoConsoleReason()) GTEST_SKIP() << reason;
  }
};

TEST_F(InterruptWindows, CtrlCStopsTheRunAsSigint) {
  InstallInterruptHandlers();
  const std::stop_token token = InterruptToken();
  ASSERT_FALSE(token.stop_requested());
  ASSERT_NE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0), 0) << ::GetLastError();
  // Windows runs the handler on a thread of its own: wait for it to stop the token (the bound
  // only keeps a lost event from hanging the suite).
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  woken.wait_for(lock, token, std::chrono::minutes(1), [] { return false; });
  EXPECT_TRUE(token.stop_requested());
  EXPECT_TRUE(Interrupted());
  EXPECT_EQ(InterruptSignal(), SIGINT);
  EXPECT_EQ(InterruptExitCode(InterruptSignal()), 130);
}

}  // namespace
}  // namespace quellora
