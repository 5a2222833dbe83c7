// The interrupt reaches every wait through one token: a wait on it ends when a signal arrives,
// whether recorded by hand or delivered to the process.
#include "runtime/interrupt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <future>
#include <mutex>

#include "runtime/interruptible_sleep.h"
#include "support/interrupt_reset.h"

namespace quellora {
namespace {

using std::chrono::seconds;

// Waits on the interrupt token (nothing else wakes it); true when the wait ended by the token.
bool WaitForInterrupt() {
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  never.wait_until(lock, InterruptToken(), std::chrono::steady_clock::now() + seconds(30),
                   [] { return false; });
  return InterruptToken().stop_requested();
}

class InterruptTest : public testing::InterruptReset {};

TEST_F(InterruptTest, ARecordedSignalEndsAWaitOnTheToken) {
  std::future<bool> waiter = std::async(std::launch::async, WaitForInterrupt);
  SetInterruptSignal(SIGTERM);
  EXPECT_TRUE(waiter.get());
  EXPECT_EQ(InterruptSignal(), SIGTERM);
  EXPECT_FALSE(SleepUnlessInterrupted(seconds(30)));
}

TEST_F(InterruptTest, ForgettingTheSignalGivesAFreshToken) {
  SetInterruptSignal(SIGINT);
  EXPECT_TRUE(InterruptToken().stop_requested());
  SetInterruptSignal(0);
  EXPECT_FALSE(InterruptToken().stop_requested());
  EXPECT_TRUE(SleepUnlessInterrupted(std::chrono::milliseconds(1)));
}

TEST_F(InterruptTest, StopRunEndsAWaitOnTheTokenWithoutASignal) {
  std::future<bool> waiter = std::async(std::launch::async, WaitForInterrupt);
  StopRun();
  EXPECT_TRUE(waiter.get());
  EXPECT_TRUE(Interrupted());
  EXPECT_EQ(InterruptSignal(), 0);
  EXPECT_FALSE(SleepUnlessInterrupted(seconds(30)));
  // A signal after the stop is still recorded: its exit code is the stronger one.
  SetInterruptSignal(SIGTERM);
  EXPECT_EQ(InterruptSignal(), SIGTERM);
  SetInterruptSignal(0);
  EXPECT_FALSE(Interrupted());
  EXPECT_FALSE(InterruptToken().stop_requested());
}

TEST_F(InterruptTest, ADeliveredSignalWakesTheWaitThroughTheWatcher) {
  InstallInterruptHandlers();
  for (int round = 0; round < 2; ++round) {  // the watcher serves every signal, not just one
    std::future<bool> waiter = std::async(std::launch::async, [] {
      const InterruptsBlocked blocked;  // the signal goes to the main thread, as in the program
      return WaitForInterrupt();
    });
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_TRUE(waiter.get()) << "round " << round;
    EXPECT_EQ(InterruptSignal(), SIGINT);
    SetInterruptSignal(0);
  }
}

}  // namespace
}  // namespace quellora
