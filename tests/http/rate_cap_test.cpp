// The run's audio cap inside the transfer core: the audio face books every body byte with it and
// waits as told, pages and descriptions never touch it, and an interrupt ends a wait for it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "download_fixture.h"
#include "http/download.h"
#include "http/rate_limiter.h"
#include "http/transfer_policy.h"
#include "http/web_fetch.h"
#include "runtime/interrupt.h"

namespace quellora {
namespace {

using namespace download_testing;

// The fixture puts back the transfer policy it found, and with it no audio cap.
class RateCapTest : public DownloadTest {
 protected:
  static void SetAudioCap(std::shared_ptr<RateLimiter> cap) {
    TransferPolicy policy = GetTransferPolicy();
    policy.audioRate = std::move(cap);
    SetTransferPolicy(policy);
  }
};

TEST_F(RateCapTest, AudioBytesAreBookedWithTheCapAndPagesAreNot) {
  RecordingServer site = MakeSite();
  const auto cap = std::make_shared<RateLimiter>(std::int64_t{1} << 30);
  SetAudioCap(cap);
  Bytes body;
  const Outcome result = HttpReadFileChecked(site.Origin() + "/ok", body);
  EXPECT_TRUE(result.done()) << result.reason;
  EXPECT_EQ(cap->Booked(), 13);
  WebResponse page;
  WebFetch(site.Origin() + "/ok", page);
  EXPECT_EQ(page.statusText, "200 OK");
  EXPECT_EQ(cap->Booked(), 13);
}

// At one byte a second the first piece of the body would be paid for in hours: the interrupt
// that comes meanwhile ends the download at once, as interrupted.
TEST_F(RateCapTest, AnInterruptEndsTheWaitForTheCap) {
  RecordingServer site([](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(200000, 'a'), "audio/mpeg");
  });
  const auto cap = std::make_shared<RateLimiter>(1);
  SetAudioCap(cap);
  std::thread stopper([&cap] {
    while (cap->Booked() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    StopRun();
  });
  Bytes body;
  const Outcome result = HttpReadFileChecked(site.Origin() + "/big", body);
  stopper.join();
  EXPECT_FALSE(result.done());
  EXPECT_TRUE(result.interrupted());
  EXPECT_EQ(result.reason, "interrupted");
  EXPECT_LT(cap->Booked(), 200000);
}

}  // namespace
}  // namespace quellora
