/*
 * Tests the retry rules for failed fetches: which failure kinds and HTTP statuses count as
 * transient, the reason texts, the jittered doubling backoff, and what AfterFailure decides after
 * each failed try. A RetryPolicy is built from RetrySettings (retries and a base wait in seconds),
 * an injected source of draws in [0, 1) and, optionally, a clock. The tests fix both so that every
 * wait is exact. AfterFailure returns one of two things: a wait before the next try, taken from
 * Retry-After on 429 and 503 or else from the backoff, or a final outcome whose reason names the
 * try count.
 */
#include "http/retry_policy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/outcome_values.h"

namespace quellora {
namespace {

using std::chrono::milliseconds;
using namespace testing_outcomes;

// One row of the classification table: a failure kind, the HTTP status that came with it, and
// whether IsTransient must call that pair transient.
struct ClassCase {
  FailureKind kind;
  long status;
  bool transient;
};

class Classification : public ::testing::TestWithParam<ClassCase> {};

TEST_P(Classification, SaysTransientOrPermanent) {
  const ClassCase& c = GetParam();
  // The kind is printed as its enum number, so a failing row can be found in the table.
  EXPECT_EQ(IsTransient(c.kind, c.status), c.transient)
      << "kind " << static_cast<int>(c.kind) << ", status " << c.status;
}

// Connection-level trouble (refused, reset, timed out, stalled, cut short) is transient. A missing
// host, a description that is not JSON, file system errors, an oversized body, an interrupt or any
// other kind is not.
INSTANTIATE_TEST_SUITE_P(Kinds, Classification,
                         ::testing::Values(ClassCase{FailureKind::kRefused, 0, true},
                                           ClassCase{FailureKind::kReset, 0, true},
                                           ClassCase{FailureKind::kTimedOut, 0, true},
                                           ClassCase{FailureKind::kStalled, 0, true},
                                           ClassCase{FailureKind::kCutShort, 0, true},
                                           ClassCase{FailureKind::kNoHost, 0, false},
                                           ClassCase{FailureKind::kNotJson, 0, false},
                                           ClassCase{FailureKind::kFileSystem, 0, false},
                                           ClassCase{FailureKind::kTooLarge, 0, false},
                                           ClassCase{FailureKind::kInterrupted, 0, false},
                                           ClassCase{FailureKind::kOther, 0, false},
                                           // The status matters only for kHttpStatus.
                                           ClassCase{FailureKind::kFileSystem, 503, false},
                                           ClassCase{FailureKind::kInterrupted, 503, false}));

// An answer without a body may come whole next time; a page, or a redirect that cannot be
// followed, will not.
INSTANTIATE_TEST_SUITE_P(AnswerKinds, Classification,
                         ::testing::Values(ClassCase{FailureKind::kEmptyAnswer, 0, true},
                                           ClassCase{FailureKind::kNotAudio, 0, false},
                                           ClassCase{FailureKind::kNotAudio, 503, false},
                                           ClassCase{FailureKind::kBadRedirect, 0, false},
                                           ClassCase{FailureKind::kTooManyHops, 0, false}));

// For kHttpStatus, only 408, 429, 500, 502, 503 and 504 are transient here. Other 4xx and 5xx
// codes such as 501, 505 and 599 are permanent, and so are a 304 and a status of 0.
INSTANTIATE_TEST_SUITE_P(Statuses, Classification,
                         ::testing::Values(ClassCase{FailureKind::kHttpStatus, 408, true},
                                           ClassCase{FailureKind::kHttpStatus, 429, true},
                                           ClassCase{FailureKind::kHttpStatus, 500, true},
                                           ClassCase{FailureKind::kHttpStatus, 502, true},
                                           ClassCase{FailureKind::kHttpStatus, 503, true},
                                           ClassCase{FailureKind::kHttpStatus, 504, true},
                                           ClassCase{FailureKind::kHttpStatus, 400, false},
                                           ClassCase{FailureKind::kHttpStatus, 401, false},
                                           ClassCase{FailureKind::kHttpStatus, 403, false},
                                           ClassCase{FailureKind::kHttpStatus, 404, false},
                                           ClassCase{FailureKind::kHttpStatus, 405, false},
                                           ClassCase{FailureKind::kHttpStatus, 410, false},
                                           ClassCase{FailureKind::kHttpStatus, 416, false},
                                           ClassCase{FailureKind::kHttpStatus, 451, false},
                                           ClassCase{FailureKind::kHttpStatus, 499, false},
                                           ClassCase{FailureKind::kHttpStatus, 501, false},
                                           ClassCase{FailureKind::kHttpStatus, 505, false},
                                           ClassCase{FailureKind::kHttpStatus, 599, false},
                                           ClassCase{FailureKind::kHttpStatus, 304, false},
                                           ClassCase{FailureKind::kHttpStatus, 0, false}));

// An HTTP failure is spelled as "HTTP " plus its status, and each other kind as a fixed phrase.
TEST(DefaultReason, NamesTheStatusOrTheKind) {
  EXPECT_EQ(DefaultReason(FailureKind::kHttpStatus, 503), "HTTP 503");
  EXPECT_EQ(DefaultReason(FailureKind::kRefused, 0), "connection refused");
  EXPECT_EQ(DefaultReason(FailureKind::kInterrupted, 0), "interrupted");
  EXPECT_EQ(DefaultReason(FailureKind::kNotJson, 0), "track description is not JSON");
  EXPECT_EQ(DefaultReason(FailureKind::kEmptyAnswer, 0), "empty answer");
  EXPECT_EQ(DefaultReason(FailureKind::kNotAudio, 0), "not audio");
  EXPECT_EQ(DefaultReason(FailureKind::kBadRedirect, 0), "redirect to an unsupported address");
  EXPECT_EQ(DefaultReason(FailureKind::kTooManyHops, 0), "too many redirects");
}

// The suffix counts tries, not retries, and is left off for a single try, so a first failure reads
// the same whether retries are on or off.
TEST(WithTries, AddsTheCountFromTwoTriesOn) {
  EXPECT_EQ(WithTries("HTTP 503", 1), "HTTP 503");
  EXPECT_EQ(WithTries("HTTP 503", 2), "HTTP 503, 2 tries");
  EXPECT_EQ(WithTries("timed out", 11), "timed out, 11 tries");
}

// Done keeps the try count but no reason, and both the field and Reason() are empty.
// HttpFailure(503) is transient and HttpFailure(404) is not, matching the Statuses table.
TEST(Outcome, DoneHasNoReason) {
  const Outcome done = Outcome::Done(2);
  EXPECT_TRUE(done.done());
  EXPECT_FALSE(done.failed());
  EXPECT_TRUE(done.reason.empty());
  EXPECT_TRUE(done.Reason().empty());
  EXPECT_EQ(done.tries, 2);
  const Outcome failed = Outcome::HttpFailure(503);
  EXPECT_TRUE(failed.failed());
  EXPECT_TRUE(failed.transient());
  EXPECT_FALSE(Outcome::HttpFailure(404).transient());
}

// A random source that hands out the given numbers in turn, then the last one again.
UnitRandom Sequence(std::vector<double> values) {
  // The position sits behind a shared_ptr, so the non-mutable lambda can advance it and every copy
  // of the returned callable walks the same sequence.
  auto next = std::make_shared<std::size_t>(0);
  return [values, next] {
    // Past the end, the index is held at the last element: Sequence({0.0, 0.5}) yields 0.0, 0.5,
    // 0.5, 0.5 and so on.
    const double value = values[std::min(*next, values.size() - 1)];
    ++*next;
    return value;
  };
}

// Every jitter draw returns unit, which makes Backoff deterministic. The wait is scaled by 0.8 +
// 0.4 * unit, so 0.5 leaves it unchanged and 0.0 gives 0.8 of it.
RetryPolicy FixedPolicy(double retryWait, double unit, int retries = 10) {
  return RetryPolicy(RetrySettings{retries, retryWait}, [unit] { return unit; });
}

// The nominal wait is retryWait * 2^(retry - 1) seconds. With retryWait 1, retries 1 to 5 wait 1,
// 2, 4, 8 and 16 s, all below the cap.
TEST(Backoff, DoublesFromRetryWaitWithoutJitterAtTheMiddle) {
  const RetryPolicy policy = FixedPolicy(1.0, 0.5);
  const std::vector<milliseconds> expected = {milliseconds(1000), milliseconds(2000),
                                              milliseconds(4000), milliseconds(8000),
                                              milliseconds(16000)};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(policy.Backoff(static_cast<int>(i) + 1), expected[i]) << "retry " << i + 1;
  }
}

// 0.25 s doubles to 0.5 s and then 1 s, so the base wait is not rounded to whole seconds.
TEST(Backoff, TakesDecimalRetryWait) {
  const RetryPolicy policy = FixedPolicy(0.25, 0.5);
  EXPECT_EQ(policy.Backoff(1), milliseconds(250));
  EXPECT_EQ(policy.Backoff(2), milliseconds(500));
  EXPECT_EQ(policy.Backoff(3), milliseconds(1000));
}

// At retry 1 with a 1 s base, a draw of 0 gives 1000 * 0.8 = 800 ms. A draw of 0.999999 gives
// 1199.9996 ms, which is expected to come out as 1200.
TEST(Backoff, JitterStaysWithinTwentyPercent) {
  // The lowest and (nearly) highest random values bound the wait.
  EXPECT_EQ(FixedPolicy(1.0, 0.0).Backoff(1), milliseconds(800));
  EXPECT_EQ(FixedPolicy(1.0, 0.999999).Backoff(1), milliseconds(1200));
  // A 2 s base at retry 2 is 4 s nominal. A draw of 0 gives 0.8 * 4 s = 3200 ms, and a draw of
  // 0.75 gives 4 s * 1.1 = 4400 ms.
  EXPECT_EQ(FixedPolicy(2.0, 0.0).Backoff(2), milliseconds(3200));
  EXPECT_EQ(FixedPolicy(2.0, 0.75).Backoff(2), milliseconds(4400));
  // Values outside [0, 1) are clamped, never stretching the bounds.
  EXPECT_EQ(FixedPolicy(1.0, -3.0).Backoff(1), milliseconds(800));
  EXPECT_EQ(FixedPolicy(1.0, 7.0).Backoff(1), milliseconds(1200));
}

TEST(Backoff, RealRandomStaysWithinBounds) {
  const RetryPolicy policy(RetrySettings{10, 1.0});
  for (int retry = 1; retry <= 4; ++retry) {
    // 1 << (retry - 1) is 1, 2, 4 and 8 for retries 1 to 4, so the nominal waits are 1000, 2000,
    // 4000 and 8000 ms.
    const double nominal = 1000.0 * (1 << (retry - 1));
    for (int i = 0; i < 200; ++i) {
      const auto wait = static_cast<double>(policy.Backoff(retry).count());
      EXPECT_GE(wait, nominal * 0.8 - 1);
      EXPECT_LE(wait, nominal * 1.2 + 1);
    }
  }
}

// At the top draw, retry 5 gives 16 s * 1.2 = 19.2 s, still under the cap. From retry 6 on, even
// the 1.2 factor yields exactly kMaxBackoff, so the jittered result is held at the cap as well.
// Retry 1000 and a 1e300 s base also give exactly kMaxBackoff.
TEST(Backoff, NeverExceedsThirtySeconds) {
  const RetryPolicy high = FixedPolicy(1.0, 0.999999);
  EXPECT_EQ(high.Backoff(5), milliseconds(19200));
  EXPECT_EQ(high.Backoff(6), kMaxBackoff);  // 32 s nominal
  EXPECT_EQ(high.Backoff(10), kMaxBackoff);
  EXPECT_EQ(high.Backoff(1000), kMaxBackoff);
  EXPECT_EQ(FixedPolicy(1e300, 0.5).Backoff(1), kMaxBackoff);
  // Capped before the jitter too: a low draw stays near the cap, not near 0.8 * 512 s.
  EXPECT_EQ(FixedPolicy(1.0, 0.0).Backoff(10), milliseconds(24000));
}

// A negative base wait, NaN or 0 all mean no wait at all, whatever the retry number or the draw.
TEST(Backoff, NegativeOrNanRetryWaitMeansNoWait) {
  EXPECT_EQ(FixedPolicy(-1.0, 0.5).Backoff(3), milliseconds(0));
  EXPECT_EQ(FixedPolicy(std::nan(""), 0.5).Backoff(3), milliseconds(0));
  EXPECT_EQ(FixedPolicy(0.0, 0.9).Backoff(2), milliseconds(0));
}

// MaxTries is retries + 1, with retries first clamped to the range 0 to kMaxRetries. So -4 gives
// one try, 3 gives 4 tries, and 99 is cut down to kMaxRetries.
TEST(RetrySettings, RetriesAreClamped) {
  EXPECT_EQ(RetryPolicy(RetrySettings{-4, 1.0}).MaxTries(), 1);
  EXPECT_EQ(RetryPolicy(RetrySettings{3, 1.0}).MaxTries(), 4);
  EXPECT_EQ(RetryPolicy(RetrySettings{99, 1.0}).MaxTries(), kMaxRetries + 1);
}

// A fixed clock reading, so that Retry-After dates turn into exact waits.
const std::chrono::system_clock::time_point kNow =
    std::chrono::system_clock::from_time_t(784111777);  // Sun, 06 Nov 1994 08:49:37 GMT

// A 1 s base wait and a draw of 0.5 (factor 1.0), so backoff waits here are exactly 1, 2 and 4 s.
RetryPolicy ClockedPolicy(int retries) {
  return RetryPolicy(
      RetrySettings{retries, 1.0}, [] { return 0.5; }, [] { return kNow; });
}

// tries counts the tries made so far, the failed one included. With 3 retries, failures after
// tries 1, 2 and 3 are all retried, each waiting Backoff(tries).
TEST(AfterFailure, RetriesTransientFailuresWithTheBackoff) {
  const RetryPolicy policy = ClockedPolicy(3);
  for (int tries = 1; tries <= 3; ++tries) {
    const RetryStep step = policy.AfterFailure(Outcome::HttpFailure(503), tries);
    EXPECT_TRUE(step.retry);
    EXPECT_FALSE(step.fromRetryAfter);
    EXPECT_EQ(step.wait, policy.Backoff(tries));
  }
}

// With 3 retries MaxTries is 4, so the fourth failure is final. It stays classed transient, its
// reason gains ", 4 tries", and the outcome records 4 tries.
TEST(AfterFailure, GivesUpAfterTheLastTrySayingHowManyTries) {
  const RetryStep step = ClockedPolicy(3).AfterFailure(Outcome::HttpFailure(503), 4);
  EXPECT_FALSE(step.retry);
  EXPECT_EQ(step.outcome,
            Failed(kTransient, FailureKind::kHttpStatus, "HTTP 503, 4 tries", 503, "", 4));
}

// A permanent failure ends things on any try. The suffix depends only on the count, so a 404 on
// the second try reads "HTTP 404, 2 tries".
TEST(AfterFailure, PermanentFailuresAreNotRetried) {
  const RetryPolicy policy = ClockedPolicy(3);
  const RetryStep first = policy.AfterFailure(Outcome::HttpFailure(404), 1);
  EXPECT_FALSE(first.retry);
  EXPECT_EQ(first.outcome, Failed(kPermanent, FailureKind::kHttpStatus, "HTTP 404", 404, "", 1));
  const RetryStep later = policy.AfterFailure(Outcome::HttpFailure(404), 2);
  EXPECT_EQ(later.outcome,
            Failed(kPermanent, FailureKind::kHttpStatus, "HTTP 404, 2 tries", 404, "", 2));
  // An interrupt is not retried, and it is expected with its own class kInterrupted rather than
  // kTransient or kPermanent.
  const RetryStep interrupted = policy.AfterFailure(Outcome::Failure(FailureKind::kInterrupted), 1);
  EXPECT_FALSE(interrupted.retry);
  EXPECT_EQ(interrupted.outcome, Failed(kInterrupted, FailureKind::kInterrupted, "interrupted"));
}

// With 1 retry, the second try is the last. The reason the failure carried is kept and only gains
// the suffix; it is not replaced by DefaultReason.
TEST(AfterFailure, KeepsTheTrysOwnReason) {
  const Outcome cut = Outcome::Failure(FailureKind::kCutShort, "body cut short (10 of 100 bytes)");
  const RetryStep step = ClockedPolicy(1).AfterFailure(cut, 2);
  EXPECT_EQ(step.outcome.reason, "body cut short (10 of 100 bytes), 2 tries");
}

// With zero retries, even a transient 503 carrying a short Retry-After is not retried, and a
// single try gets no suffix.
TEST(AfterFailure, NoRetriesMeansOneTryWithoutSuffix) {
  const RetryStep step = ClockedPolicy(0).AfterFailure(Outcome::HttpFailure(503, "5"), 1);
  EXPECT_FALSE(step.retry);
  EXPECT_EQ(step.outcome.reason, "HTTP 503");
}

// One Retry-After row: the status, the header text, whether the wait must come from that header,
// and the expected wait.
struct RetryAfterCase {
  long status;
  std::string retryAfter;
  bool fromRetryAfter;
  milliseconds wait;
};

class RetryAfterStep : public ::testing::TestWithParam<RetryAfterCase> {};

// Each row is a first try with retries left, so every row is retried; only the source and length
// of the wait vary.
TEST_P(RetryAfterStep, SetsTheWaitOn429And503Only) {
  const RetryAfterCase& c = GetParam();
  const RetryStep step =
      ClockedPolicy(3).AfterFailure(Outcome::HttpFailure(c.status, c.retryAfter), 1);
  EXPECT_TRUE(step.retry);
  EXPECT_EQ(step.fromRetryAfter, c.fromRetryAfter);
  EXPECT_EQ(step.wait, c.wait);
}

// Retry-After is read as whole seconds or as an HTTP date. Against kNow, 08:50:37 is 60 s ahead
// and gives 60000 ms, while a date already past gives 0. Text that cannot be read, or a negative
// number, falls back to the 1 s backoff.
INSTANTIATE_TEST_SUITE_P(Cases, RetryAfterStep,
                         ::testing::Values(RetryAfterCase{503, "7", true, milliseconds(7000)},
                                           RetryAfterCase{429, "120", true, milliseconds(120000)},
                                           RetryAfterCase{503, "300", true, milliseconds(300000)},
                                           RetryAfterCase{503, "0", true, milliseconds(0)},
                                           RetryAfterCase{429, "Sun, 06 Nov 1994 08:50:37 GMT",
                                                          true, milliseconds(60000)},
                                           RetryAfterCase{503, "Sun, 06 Nov 1994 08:00:00 GMT",
                                                          true, milliseconds(0)},
                                           // Garbage is ignored: the backoff applies.
                                           RetryAfterCase{503, "soon", false, milliseconds(1000)},
                                           RetryAfterCase{503, "-5", false, milliseconds(1000)},
                                           // Other statuses keep the backoff whatever they say.
                                           RetryAfterCase{500, "7", false, milliseconds(1000)},
                                           RetryAfterCase{502, "7", false, milliseconds(1000)},
                                           RetryAfterCase{504, "7", false, milliseconds(1000)}));

// A Retry-After over 300 s ends the retries at once. The outcome stays transient, keeps the status
// and the header text, and the reason says why it stopped. 09:49:37 is 3600 s after kNow, and 301
// s is already refused, so 300 s is the largest wait accepted.
TEST(AfterFailure, RetryAfterOverFiveMinutesFailsAtOnce) {
  const RetryPolicy policy = ClockedPolicy(3);
  const RetryStep step = policy.AfterFailure(Outcome::HttpFailure(503, "600"), 1);
  EXPECT_FALSE(step.retry);
  EXPECT_EQ(step.outcome, Failed(kTransient, FailureKind::kHttpStatus,
                                 "HTTP 503, Retry-After 600 s is too long", 503, "600", 1));
  const RetryStep date =
      policy.AfterFailure(Outcome::HttpFailure(429, "Sun, 06 Nov 1994 09:49:37 GMT"), 2);
  EXPECT_FALSE(date.retry);
  EXPECT_EQ(date.outcome.reason, "HTTP 429, Retry-After 3600 s is too long, 2 tries");
  EXPECT_FALSE(policy.AfterFailure(Outcome::HttpFailure(503, "301"), 1).retry);
}

// Each backoff retry takes one draw, in call order. 0.0 at retry 1 gives 800 ms, 0.999999 at retry
// 2 gives 2400 ms, and 0.5 at retry 3 gives 4000 ms.
TEST(AfterFailure, JitterDrawsComeFromTheInjectedSource) {
  const RetryPolicy policy(RetrySettings{3, 1.0}, Sequence({0.0, 0.999999, 0.5}));
  EXPECT_EQ(policy.AfterFailure(Outcome::HttpFailure(500), 1).wait, milliseconds(800));
  EXPECT_EQ(policy.AfterFailure(Outcome::HttpFailure(500), 2).wait, milliseconds(2400));
  EXPECT_EQ(policy.AfterFailure(Outcome::HttpFailure(500), 3).wait, milliseconds(4000));
}

}  // namespace
}  // namespace quellora
