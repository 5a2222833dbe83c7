// One cap on the rate of a run's audio downloads (--limit-rate), shared by every transfer that
// runs at the same time: the bytes all of them receive together stay within the rate, whatever
// the number of transfers. Each transfer books the bytes it has just received and waits the
// time it is told before it reads on, so the sender is held back by the connection itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace quellora {

class RateLimiter {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  /// A cap of bytesPerSecond (at least 1), timed by clock (the steady clock when empty; tests
  /// step one of their own).
  explicit RateLimiter(std::int64_t bytesPerSecond, Clock clock = {});
  RateLimiter(const RateLimiter&) = delete;
  RateLimiter& operator=(const RateLimiter&) = delete;

  /// Books bytes that have just arrived and returns how long the caller waits before it reads
  /// on: the time until every byte booked so far, by any caller, fits the rate. Time in which
  /// nothing was booked earns no credit, so the rate holds from any moment on. Thread-safe.
  std::chrono::nanoseconds Book(std::int64_t bytes);

  std::int64_t BytesPerSecond() const noexcept { return rate_; }
  /// Every byte booked so far. Thread-safe.
  std::int64_t Booked();

 private:
  const std::int64_t rate_;
  const Clock clock_;
  std::mutex mutex_;
  // When the bytes booked so far will have been paid for; never before the last booking.
  TimePoint due_{};
  bool booked_ = false;
  std::int64_t total_ = 0;
};

}  // namespace quellora
