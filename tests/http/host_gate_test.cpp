/*
 * Checks that HostGate holds WaitForHost callers while their host is paused, and lets them through
 * once the gate's clock reaches the pause's end. A ManualClock is given to the gate as its Now
 * reader. HostGateTest::Advance steps that clock and then calls ClockMoved, so held waiters look
 * at the clock again. Waiter runs WaitForHost on its own thread, so a test can see it held before
 * a step and passed after it. Interrupts raised with SetInterruptSignal end interruptible waits
 * with false; one test uses the gate's own clock, and the last checks SleepUnlessInterrupted
 * alone.
 */
#include "http/host_gate.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "runtime/interruptible_sleep.h"
#include "support/interrupt_reset.h"

namespace quellora {
namespace {

using Clock = HostGate::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Long enough for any wait that should end to end; a gate that never opens is released by an
// interrupt, so no test can hang.
constexpr seconds kDeadline{20};
// Long enough for a waiter to have looked at the gate had it been let through.
constexpr milliseconds kLook{100};

// A clock that moves only when the test moves it.
class ManualClock {
 public:
  // Ticks count Clock::duration units, the same units Advance adds through by.count(); the count
  // is atomic because waiter threads read it while the test thread moves it.
  Clock::time_point Now() const { return Clock::time_point(Clock::duration(ticks_.load())); }
  void Advance(Clock::duration by) { ticks_ += by.count(); }
  HostGate::Now Reader() const {
    // The reader captures this, so the clock must outlive the gate; HostGateTest declares clock_
    // before gate_, so it is built first and destroyed last.
    return [this] { return Now(); };
  }

 private:
  std::atomic<Clock::rep> ticks_{Clock::duration(seconds(1000)).count()};
};

// WaitForHost on another thread, so that the test can look at it while it waits.
class Waiter {
 public:
  Waiter(HostGate& gate, std::string host, bool interruptible = true)
      : result_(std::async(std::launch::async, [&gate, host, interruptible, this] {
          const bool passed = gate.WaitForHost(host, interruptible);
          done_ = true;
          return passed;
        })) {}
  // A wait still running after kDeadline is ended by an interrupt, and the future's destructor
  // then blocks until the task returns; once Result() has called get(), valid() is false and
  // nothing is waited for.
  ~Waiter() {
    if (result_.valid() && result_.wait_for(kDeadline) != std::future_status::ready) {
      SetInterruptSignal(SIGINT);
    }
  }
  bool done() const { return done_; }
  // The result, or std::nullopt when the wait did not end before the deadline.
  std::optional<bool> Result() {
    if (result_.wait_for(kDeadline) != std::future_status::ready) return std::nullopt;
    return result_.get();
  }

 private:
  std::atomic<bool> done_{false};
  std::future<bool> result_;
};

class HostGateTest : public testing::InterruptReset {
 protected:
  // Moves the gate's clock and tells the gate, as a clock of its own would not.
  void Advance(Clock::duration by) {
    clock_.Advance(by);
    gate_.ClockMoved();
  }

  ManualClock clock_;
  HostGate gate_{clock_.Reader()};
};

TEST_F(HostGateTest, AnUnpausedHostPassesAtOnce) {
  EXPECT_FALSE(gate_.PausedUntil("media.example"));
  EXPECT_TRUE(gate_.WaitForHost("media.example"));
}

TEST_F(HostGateTest, HoldsRequestsUntilThePauseHasPassed) {
  const Clock::time_point until = clock_.Now() + seconds(10);
  gate_.PauseHost("media.example", until);
  EXPECT_EQ(gate_.PausedUntil("media.example"), until);
  Waiter waiter(gate_, "media.example");
  // Five of the ten seconds pass, so now is 5 s before the pause's end and the waiter must still
  // be held.
  Advance(seconds(5));
  std::this_thread::sleep_for(3 * kLook);  // several looks at the clock
  EXPECT_FALSE(waiter.done());
  // Now equals the pause's end, which is enough to pass, and the pause is then forgotten.
  Advance(seconds(5));
  EXPECT_EQ(waiter.Result(), true);
  EXPECT_FALSE(gate_.PausedUntil("media.example"));
}

TEST_F(HostGateTest, OtherHostsAreNotHeld) {
  gate_.PauseHost("media.example", clock_.Now() + seconds(3600));
  EXPECT_TRUE(gate_.WaitForHost("pages.example"));
  // Only the same host name is held; a name that merely begins with it is not.
  EXPECT_TRUE(gate_.WaitForHost("media.example.org"));
}

TEST_F(HostGateTest, HostsCompareWithoutAsciiCase) {
  const Clock::time_point until = clock_.Now() + seconds(10);
  gate_.PauseHost("Media.EXAMPLE", until);
  EXPECT_EQ(gate_.PausedUntil("media.example"), until);
}

TEST_F(HostGateTest, APauseIsOnlyLengthened) {
  const Clock::time_point later = clock_.Now() + seconds(60);
  gate_.PauseHost("media.example", later);
  // An earlier end is ignored; PauseHostFor's 120 s then outlasts the 60 s and moves the end.
  gate_.PauseHost("media.example", clock_.Now() + seconds(5));
  EXPECT_EQ(gate_.PausedUntil("media.example"), later);
  gate_.PauseHostFor("media.example", milliseconds(120'000));
  EXPECT_EQ(gate_.PausedUntil("media.example"), clock_.Now() + seconds(120));
}

TEST_F(HostGateTest, AnInterruptEndsTheWaitWithFalse) {
  gate_.PauseHost("media.example", clock_.Now() + seconds(3600));
  Waiter waiter(gate_, "media.example");
  SetInterruptSignal(SIGINT);
  EXPECT_EQ(waiter.Result(), false);
  // While the interrupt stays set, a new wait on the paused host returns false at once.
  EXPECT_FALSE(gate_.WaitForHost("media.example"));
}

TEST_F(HostGateTest, AnUninterruptibleWaitIgnoresTheInterrupt) {
  gate_.PauseHost("media.example", clock_.Now() + seconds(10));
  SetInterruptSignal(SIGINT);
  // The interrupt is already set before the wait starts and is still ignored.
  Waiter waiter(gate_, "media.example", false);
  std::this_thread::sleep_for(3 * kLook);
  EXPECT_FALSE(waiter.done());
  Advance(seconds(10));
  EXPECT_EQ(waiter.Result(), true);
}

TEST_F(HostGateTest, EveryWaiterIsHeldAndLetThrough) {
  gate_.PauseHost("media.example", clock_.Now() + seconds(10));
  std::vector<std::unique_ptr<Waiter>> waiters;
  for (int i = 0; i < 8; ++i) waiters.push_back(std::make_unique<Waiter>(gate_, "media.example"));
  std::this_thread::sleep_for(2 * kLook);
  for (const auto& waiter : waiters) EXPECT_FALSE(waiter->done());
  // One clock step frees all eight waiters.
  Advance(seconds(10));
  for (const auto& waiter : waiters) EXPECT_EQ(waiter->Result(), true);
}

TEST_F(HostGateTest, WithTheRealClockNoRequestGoesBeforeItsTime) {
  HostGate gate;
  // Taken before the pause is set, so each pass must come at least 200 ms after it.
  const Clock::time_point paused = Clock::now();
  gate.PauseHostFor("media.example", milliseconds(200));
  std::vector<std::future<Clock::time_point>> passes;
  for (int i = 0; i < 4; ++i) {
    passes.push_back(std::async(std::launch::async, [&gate] {
      EXPECT_TRUE(gate.WaitForHost("media.example"));
      return Clock::now();
    }));
  }
  for (auto& pass : passes) {
    ASSERT_EQ(pass.wait_for(kDeadline), std::future_status::ready);
    EXPECT_GE(pass.get() - paused, milliseconds(200));
  }
}

TEST_F(HostGateTest, SleepUnlessInterruptedEndsEarlyOnAnInterrupt) {
  // Zero and negative lengths still return true; only the interrupt below makes it return false.
  EXPECT_TRUE(SleepUnlessInterrupted(milliseconds(0)));
  EXPECT_TRUE(SleepUnlessInterrupted(milliseconds(-5)));
  const Clock::time_point before = Clock::now();
  EXPECT_TRUE(SleepUnlessInterrupted(milliseconds(150)));
  EXPECT_GE(Clock::now() - before, milliseconds(150));
  auto sleeper = std::async(std::launch::async, [] { return SleepUnlessInterrupted(seconds(60)); });
  SetInterruptSignal(SIGTERM);
  ASSERT_EQ(sleeper.wait_for(kDeadline), std::future_status::ready);
  EXPECT_FALSE(sleeper.get());
}

}  // namespace
}  // namespace quellora
