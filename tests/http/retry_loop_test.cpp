/*
 * Checks RunWithRetries, which calls a try function with 1-based try numbers until a try is done,
 * fails permanently or the retries run out. It returns the last try's outcome with its tries
 * counted. Between transient tries it waits the RetryPolicy backoff, except that a Retry-After
 * pauses the host on the shared HostGate instead. An interrupt ends the run as kInterrupted,
 * whether it is set before the first try or during a wait. Expected outcomes come from DoneAfter
 * and Failed.
 */
#include "http/retry_loop.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

#include "support/interrupt_reset.h"
#include "support/outcome_values.h"

namespace quellora {
namespace {

using Clock = HostGate::Clock;
using std::chrono::seconds;
using namespace testing_outcomes;

constexpr const char* kHost = "media.example";

// Quick retries: a millisecond's backoff.
RetryPolicy QuickPolicy(int retries) {
  // retries counts the tries after the first, so QuickPolicy(2) allows three tries.
  return RetryPolicy(RetrySettings{retries, 0.001});
}

class RetryLoopTest : public testing::InterruptReset {
 protected:
  HostGate gate_;
  // The try numbers the loop passed, in order.
  std::vector<int> tries_;
};

TEST_F(RetryLoopTest, ASuccessfulFirstTryIsDoneWithOneTry) {
  const Outcome outcome = RunWithRetries(QuickPolicy(3), gate_, kHost, [this](int n) {
    tries_.push_back(n);
    return Outcome::Done();
  });
  EXPECT_EQ(outcome, DoneAfter(1));
  EXPECT_EQ(tries_, std::vector<int>{1});
}

TEST_F(RetryLoopTest, TransientFailuresAreTriedAgain) {
  const Outcome outcome = RunWithRetries(QuickPolicy(3), gate_, kHost, [this](int n) -> Outcome {
    tries_.push_back(n);
    if (n == 1) return Outcome::Failure(FailureKind::kReset);
    if (n == 2) return Outcome::HttpFailure(502);
    return Outcome::Done();
  });
  EXPECT_EQ(outcome, DoneAfter(3));
  EXPECT_EQ(tries_, (std::vector<int>{1, 2, 3}));
}

TEST_F(RetryLoopTest, GivesUpAfterTheLastRetry) {
  const Outcome outcome = RunWithRetries(QuickPolicy(2), gate_, kHost, [this](int n) {
    tries_.push_back(n);
    return Outcome::HttpFailure(503);
  });
  // Two retries allow tries 1 to 3; the last 503 stays transient and its reason gains ", 3 tries".
  EXPECT_EQ(outcome, Failed(kTransient, FailureKind::kHttpStatus, "HTTP 503, 3 tries", 503, "", 3));
  EXPECT_EQ(tries_, (std::vector<int>{1, 2, 3}));
}

TEST_F(RetryLoopTest, APermanentFailureEndsAtOnce) {
  const Outcome outcome = RunWithRetries(QuickPolicy(3), gate_, kHost, [this](int n) {
    tries_.push_back(n);
    return Outcome::HttpFailure(404);
  });
  // A 404 stops after one try, and one try adds nothing to the reason.
  EXPECT_EQ(outcome, Failed(kPermanent, FailureKind::kHttpStatus, "HTTP 404", 404, "", 1));
  EXPECT_EQ(tries_, std::vector<int>{1});
}

TEST_F(RetryLoopTest, TheOutcomeIsTheLastTrysWithTheTriesCounted) {
  const Outcome outcome = RunWithRetries(QuickPolicy(3), gate_, kHost, [](int n) {
    if (n == 1) return Outcome::HttpFailure(503, "", "HTTP 503 from the edge");
    Outcome done = Outcome::Done();
    done.status = 200;
    done.etag = "\"v2\"";
    done.received = 7;
    done.contentLength = 7;
    return done;
  });
  // The first try's own reason is gone: only the last try's facts are kept, with tries set to 2.
  Outcome expected = DoneAfter(2);
  expected.status = 200;
  expected.etag = "\"v2\"";
  expected.received = 7;
  expected.contentLength = 7;
  EXPECT_EQ(outcome, expected);
}

TEST_F(RetryLoopTest, AFailedTrysOwnReasonAndFactsAreKept) {
  const Outcome outcome = RunWithRetries(QuickPolicy(1), gate_, kHost, [](int) {
    Outcome cut = Outcome::Failure(FailureKind::kCutShort, "body cut short (10 of 100 bytes)");
    cut.status = 200;
    cut.received = 10;
    cut.contentLength = 100;
    return cut;
  });
  // One retry gives two tries; the try's reason gets ", 2 tries", and its status 200 and byte
  // counts stay.
  Outcome expected = Failed(kTransient, FailureKind::kCutShort,
                            "body cut short (10 of 100 bytes), 2 tries", 200, "", 2);
  expected.received = 10;
  expected.contentLength = 100;
  EXPECT_EQ(outcome, expected);
}

TEST_F(RetryLoopTest, RetryAfterPausesTheHostInsteadOfTheBackoff) {
  // Each look at the gate's clock moves it a second on, so a 3 s pause passes after a few.
  std::atomic<Clock::rep> ticks{0};
  HostGate gate([&ticks] {
    // fetch_add returns the old count and moves it a second on, so each look by the gate advances
    // time; peek reads without moving it, so the test's own reads do not shorten the pause.
    return Clock::time_point(Clock::duration(ticks.fetch_add(Clock::duration(seconds(1)).count())));
  });
  const auto peek = [&ticks] { return Clock::time_point(Clock::duration(ticks.load())); };
  Clock::time_point firstTry;
  Clock::time_point secondTry;
  // No backoff at all: any wait before the second try comes from the Retry-After.
  const RetryPolicy policy(RetrySettings{3, 0.0});
  const Outcome outcome = RunWithRetries(policy, gate, kHost, [&](int n) -> Outcome {
    if (n == 1) {
      firstTry = peek();
      return Outcome::HttpFailure(503, "3");
    }
    secondTry = peek();
    return Outcome::Done();
  });
  EXPECT_EQ(outcome, DoneAfter(2));
  // firstTry and secondTry are read with peek, so the gap counts only the gate's own looks.
  EXPECT_GE(secondTry - firstTry, seconds(3));
}

TEST_F(RetryLoopTest, ATooLongRetryAfterFailsWithoutWaiting) {
  const Outcome outcome = RunWithRetries(QuickPolicy(3), gate_, kHost, [this](int n) {
    tries_.push_back(n);
    return Outcome::HttpFailure(429, "3600");
  });
  EXPECT_EQ(outcome.reason, "HTTP 429, Retry-After 3600 s is too long");
  // The loop gives up after the first try rather than wait, and the host is not paused.
  EXPECT_EQ(tries_, std::vector<int>{1});
  EXPECT_FALSE(gate_.PausedUntil(kHost));
}

TEST_F(RetryLoopTest, AnInterruptEndsTheWaitBetweenTries) {
  // A minute's backoff: only the interrupt can end it early.
  const RetryPolicy slow(RetrySettings{3, 60.0});
  auto run = std::async(std::launch::async, [&] {
    return RunWithRetries(slow, gate_, kHost, [this](int n) {
      tries_.push_back(n);
      // The try raises the interrupt itself, so the failure leads into the minute's backoff with
      // the interrupt set; the result drops the 503 and counts one try.
      SetInterruptSignal(SIGINT);
      return Outcome::HttpFailure(503);
    });
  });
  ASSERT_EQ(run.wait_for(seconds(20)), std::future_status::ready);
  EXPECT_EQ(run.get(), Failed(kInterrupted, FailureKind::kInterrupted, "interrupted", 0, "", 1));
  EXPECT_EQ(tries_, std::vector<int>{1});
}

TEST_F(RetryLoopTest, NothingIsTriedOnceInterrupted) {
  SetInterruptSignal(SIGTERM);
  const Outcome outcome = RunWithRetries(QuickPolicy(3), gate_, kHost, [this](int n) {
    tries_.push_back(n);
    return Outcome::Done();
  });
  // With the interrupt set before the run, no try is made and tries is 0.
  EXPECT_EQ(outcome, Failed(kInterrupted, FailureKind::kInterrupted, "interrupted", 0, "", 0));
  EXPECT_TRUE(tries_.empty());
}

TEST_F(RetryLoopTest, ManyThreadsShareOnePolicyAndGate) {
  const RetryPolicy policy = QuickPolicy(3);
  std::vector<std::future<Outcome>> runs;
  for (int t = 0; t < 8; ++t) {
    runs.push_back(std::async(std::launch::async, [&policy, this, t] {
      return RunWithRetries(policy, gate_, t % 2 == 0 ? "a.example" : "b.example",
                            [](int n) -> Outcome {
                              // Retry-After "0" asks for no wait, so with the 500 after it every
                              // run takes three tries.
                              if (n == 1) return Outcome::HttpFailure(503, "0");
                              if (n == 2) return Outcome::HttpFailure(500);
                              return Outcome::Done();
                            });
    }));
  }
  for (auto& run : runs) {
    ASSERT_EQ(run.wait_for(seconds(20)), std::future_status::ready);
    EXPECT_EQ(run.get(), DoneAfter(3));
  }
}

}  // namespace
}  // namespace quellora
