/*
 * Decides after each failed try whether to retry and how long to wait. Non-transient failures, or
 * reaching MaxTries, give up; a 429 or 503 with a readable Retry-After waits that long unless it
 * exceeds kMaxRetryAfter; the rest get jittered exponential backoff. The constructor clamps the
 * settings and supplies a per-thread random source and the system clock when none is given.
 */
#include "http/retry_policy.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <utility>

#include "retry_after.h"

namespace quellora {
namespace {

double ThreadRandom() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

bool HonoursRetryAfter(const Outcome& failure) {
  return failure.kind == FailureKind::kHttpStatus &&
         (failure.status == 429 || failure.status == 503);
}

}  // namespace

RetryPolicy::RetryPolicy(RetrySettings settings, UnitRandom random, WallClock now)
    : settings_(settings), random_(std::move(random)), now_(std::move(now)) {
  settings_.retries = std::clamp(settings_.retries, 0, kMaxRetries);
  if (!(settings_.retryWait > 0.0)) settings_.retryWait = 0.0;  // negative or NaN
  if (!random_) random_ = &ThreadRandom;
  if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
}

std::chrono::milliseconds RetryPolicy::Backoff(int retry) const {
  const int doublings = std::clamp(retry, 1, 64) - 1;
  const double cap = static_cast<double>(kMaxBackoff.count());
  // With retryWait 2 s, retry 3 doubles twice: 2000 × 4 = 8000 ms before the cap; the clamp to 64
  // keeps the power finite.
  const double nominal = std::min(settings_.retryWait * 1000.0 * std::ldexp(1.0, doublings), cap);
  double unit = random_();
  if (!(unit >= 0.0)) unit = 0.0;  // negative or NaN
  unit = std::min(unit, 1.0);
  const double factor = 1.0 - kJitter + 2.0 * kJitter * unit;
  // The jitter factor ranges from 1 − kJitter to 1 + kJitter, and this second cap keeps it from
  // lifting a capped wait.
  return std::chrono::milliseconds(std::llround(std::min(nominal * factor, cap)));
}

RetryStep RetryPolicy::AfterFailure(const Outcome& failure, int tries) const {
  RetryStep step;
  if (!IsTransient(failure.kind, failure.status) || tries >= MaxTries()) {
    step.outcome = failure.GivenUp(tries);
    return step;
  }
  if (HonoursRetryAfter(failure) && !failure.retryAfter.empty()) {
    const std::optional<std::chrono::seconds> asked = ParseRetryAfter(failure.retryAfter, now_());
    if (asked && *asked > kMaxRetryAfter) {
      Outcome tooLong = failure;
      tooLong.reason =
          failure.Reason() + ", Retry-After " + std::to_string(asked->count()) + " s is too long";
      step.outcome = tooLong.GivenUp(tries);
      return step;
    }
    // An unreadable Retry-After falls through to ordinary backoff.
    if (asked) {
      step.retry = true;
      step.wait = *asked;
      step.fromRetryAfter = true;
      return step;
    }
  }
  step.retry = true;
  step.wait = Backoff(tries);
  return step;
}

}  // namespace quellora
