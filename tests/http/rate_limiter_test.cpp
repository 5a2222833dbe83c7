// The shared cap of the audio downloads, timed by a clock the test steps.
#include "http/rate_limiter.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quellora {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

class RateLimiterTest : public ::testing::Test {
 protected:
  RateLimiter::TimePoint now_{seconds(1000)};
  RateLimiter::Clock clock_ = [this] { return now_; };
};

TEST_F(RateLimiterTest, OneReaderWaitsWhatItsBytesTakeAtTheRate) {
  RateLimiter limiter(1000, clock_);
  EXPECT_EQ(limiter.Book(500), milliseconds(500));
  now_ += milliseconds(500);  // it waited
  EXPECT_EQ(limiter.Book(250), milliseconds(250));
  now_ += milliseconds(250);
  EXPECT_EQ(limiter.Book(0), nanoseconds(0));
}

// Four readers booking at the same moment are paid for one after the other: together they get
// the rate, not four times it.
TEST_F(RateLimiterTest, ReadersAtTheSameTimeShareTheRate) {
  RateLimiter limiter(200 * 1024, clock_);
  EXPECT_EQ(limiter.Book(51200), milliseconds(250));
  EXPECT_EQ(limiter.Book(51200), milliseconds(500));
  EXPECT_EQ(limiter.Book(51200), milliseconds(750));
  EXPECT_EQ(limiter.Book(51200), milliseconds(1000));
  now_ += milliseconds(600);
  EXPECT_EQ(limiter.Book(51200), milliseconds(650));
}

// Over a long run of many readers, the bytes received by the time the last wait ends are what
// the rate allows, to the byte.
TEST_F(RateLimiterTest, TheTotalOverARunStaysAtTheRate) {
  RateLimiter limiter(204800, clock_);
  const RateLimiter::TimePoint start = now_;
  std::int64_t total = 0;
  RateLimiter::TimePoint lastDue = now_;
  for (int round = 0; round < 100; ++round) {
    for (int reader = 0; reader < 4; ++reader) {
      const nanoseconds wait = limiter.Book(5120);
      total += 5120;
      lastDue = std::max(lastDue, now_ + wait);
    }
    now_ += milliseconds(30);  // the readers read on after a while, some before their turn
  }
  EXPECT_EQ(total, 2048000);
  EXPECT_EQ(limiter.Booked(), total);
  EXPECT_EQ(lastDue - start, seconds(10));
}

TEST_F(RateLimiterTest, IdleTimeEarnsNoCredit) {
  RateLimiter limiter(1000, clock_);
  EXPECT_EQ(limiter.Book(1000), seconds(1));
  now_ += seconds(60);
  EXPECT_EQ(limiter.Book(1000), seconds(1));
}

TEST_F(RateLimiterTest, LargeCountsAndOddRatesNeitherOverflowNorDrift) {
  RateLimiter limiter(3, clock_);
  EXPECT_EQ(limiter.Book(1), nanoseconds(333'333'333));
  EXPECT_EQ(limiter.Book(2), nanoseconds(999'999'999));
  RateLimiter fast(std::int64_t{1} << 40, clock_);
  EXPECT_EQ(fast.Book(std::int64_t{1} << 50), seconds(1024));
  RateLimiter clamped(0, clock_);
  EXPECT_EQ(clamped.BytesPerSecond(), 1);
}

}  // namespace
}  // namespace quellora
