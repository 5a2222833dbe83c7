#include "http/rate_limiter.h"

#include <algorithm>
#include <utility>

namespace quellora {
RateLimiter::RateLimiter(std::int64_t bytesPerSecond, Clock clock)
    : rate_(std::max<std::int64_t>(bytesPerSecond, 1)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

std::chrono::nanoseconds RateLimiter::Book(std::int64_t bytes) {
  const TimePoint now = clock_();
  // The time the bytes take at the rate, to the nanosecond; whole seconds first, so no product
  // overflows for any byte count.
  const std::int64_t seconds = bytes / rate_;
  const std::int64_t rest = bytes % rate_;
  const std::chrono::nanoseconds cost =
      std::chrono::seconds(seconds) + std::chrono::nanoseconds(rest * 1'000'000'000 / rate_);
  std::lock_guard lock(mutex_);
  if (!booked_ || due_ < now) due_ = now;
  booked_ = true;
  total_ += bytes;
  due_ += cost;
  return due_ - now;
}

std::int64_t RateLimiter::Booked() {
  std::lock_guard lock(mutex_);
  return total_;
}

}  // namespace quellora
