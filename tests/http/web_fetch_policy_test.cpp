// WebFetch under the transfer policy: the memory limit on an answer, the trickle rule and
// interrupts, against servers on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "http/fetch_failure.h"
#include "http/transfer_policy.h"
#include "http/web_fetch.h"
#include "runtime/interrupt.h"
#include "support/memory_probe.h"
#include "support/raw_http_server.h"
#include "support/recording_server.h"

namespace quellora {
namespace {

using testing::RawHttpServer;
using testing::RawReply;
using testing::RawRequest;
using testing::RecordingServer;
using testing::ResidentBytes;

// 1 << 20 is 1,048,576 bytes, and kSmallLimit equals it, so the boundary cases test bodies of
// exactly 1,048,576 and 1,048,577 bytes.
constexpr std::int64_t kMiB = 1 << 20;
constexpr std::int64_t kSmallLimit = kMiB;

// Wraps the failure's message as Text so it can be compared directly with response.statusText; the
// tests compare the whole status line against it, not just a code.
Text Message(FetchFailure failure) {
  return Text(FetchFailureMessage(failure));
}

// Every test gets back the policy it found and a clear interrupt flag.
class WebFetchPolicy : public ::testing::Test {
 protected:
  // The policy is saved before any test body runs so TearDown can restore it. UseSmallMemoryLimit
  // and UseShortRateWindow change process-wide state that later tests would otherwise inherit.
  void SetUp() override {
    saved_ = GetTransferPolicy();
    // A flag left set by an earlier test would make WebFetch refuse to start, as
    // NoFetchStartsWhileAnInterruptIsSet shows, so each test starts from 0.
    SetInterruptSignal(0);
  }
  // Restores the saved policy and clears any interrupt the test raised, including the SIGINT set
  // by the interrupter thread.
  void TearDown() override {
    SetTransferPolicy(saved_);
    SetInterruptSignal(0);
  }
  // Reads the current policy and changes only memoryLimit, so every other field keeps whatever the
  // test already set.
  static void UseSmallMemoryLimit() {
    TransferPolicy policy = GetTransferPolicy();
    policy.memoryLimit = kSmallLimit;
    SetTransferPolicy(policy);
  }
  // Changes only the rate window, to 2 s, which lets the trickle tests end within seconds; the
  // rest of the policy stays as found.
  static void UseShortRateWindow() {
    TransferPolicy policy = GetTransferPolicy();
    policy.rateWindow = std::chrono::seconds(2);
    SetTransferPolicy(policy);
  }

 private:
  // The policy as found in SetUp, written back in TearDown.
  TransferPolicy saved_;
};

// Uses the default memory limit. The server streams 64 KiB chunks without end, so only the limit
// can stop the fetch.
TEST_F(WebFetchPolicy, AnEndlessPageFailsWith714AndMemoryStaysBounded) {
  // The resident size before the fetch is the baseline. peak starts there, so a fetch that
  // allocates nothing still gives a difference of 0.
  const long before = ResidentBytes();
  std::atomic<long> peak{before};
  // Held by shared_ptr so both lambda copies share one buffer; each provider call writes the same
  // 65,536 bytes.
  auto chunk = std::make_shared<std::string>(64 * 1024, 'p');
  RecordingServer site([&peak, chunk](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider("text/html",
                                  [&peak, chunk](std::size_t, httplib::DataSink& sink) {
                                    // The provider runs while the client receives: sample the
                                    // process's memory here.
                                    const long now = ResidentBytes();
                                    long seen = peak.load();
                                    // A lock-free maximum: on failure compare_exchange_weak
                                    // reloads seen, so the loop ends once peak is at least now,
                                    // despite concurrent writers or spurious failures.
                                    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                                    }
                                    // Returning the write result lets the provider stop once a
                                    // write fails, as it does after the client hangs up at the
                                    // limit.
                                    return sink.write(chunk->data(), chunk->size());
                                  });
  });
  WebResponse response;
  // The two-argument form fills response. A too-large body shows up as empty text plus the failure
  // message in statusText.
  const Text text = WebFetch(site.Origin() + "/search/endless", response);
  const long after = ResidentBytes();
  EXPECT_EQ(text, "");
  // rfind at position 0 checks that the status starts with 714 before the exact message comparison
  // on the next line.
  EXPECT_EQ(response.statusText.rfind("714", 0), 0u) << response.statusText;
  EXPECT_EQ(response.statusText, Message(FetchFailure::kTooLarge));
  // None of the partial body is kept on this failure, unlike the trickle case, which keeps what
  // arrived.
  EXPECT_TRUE(response.responseBytes.empty());
  // The body may fill the 64 MiB limit once; nothing may grow beyond it.
  if (!testing::kAddressSanitizer) {
    // The allowed growth is 96 MiB: the 64 MiB limit plus 32 MiB for buffers. It is measured
    // against the larger of the in-flight peak and the size after the fetch.
    EXPECT_LT(std::max(peak.load(), after) - before, 96L * kMiB)
        << "resident memory grew past the limit";
  }
}

// Announces one byte more than the limit, then holds the connection without a body byte: only
// the announcement can end the fetch soon.
RawReply Announcing(std::int64_t length) {
  // Sends only a head with Content-Length. The flags are the same pair the stalled-fetch test
  // uses, so no body byte follows and the socket stays open.
  return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n",
                  false, true};
}

TEST_F(WebFetchPolicy, AContentLengthAboveTheLimitFailsAtOnce) {
  // Runs once with 1 MiB and once with the default, so the check follows the configured limit
  // rather than a fixed number.
  for (const bool small : {true, false}) {
    SCOPED_TRACE(small ? "1 MiB limit" : "default 64 MiB limit");
    if (small) UseSmallMemoryLimit();
    // Read after the switch, so limit is 1,048,576 in the first pass and the default in the
    // second; the server announces limit + 1.
    const std::int64_t limit = GetTransferPolicy().memoryLimit;
    RawHttpServer server([limit](const RawRequest&) { return Announcing(limit + 1); });
    WebRequest request;
    request.address = server.Origin() + "/big";
    // With a 60 s time-out, a pass that waited for body bytes would take a minute. A quick failure
    // shows the announced length alone decided it.
    request.timeoutSeconds = 60;
    WebResponse response;
    EXPECT_EQ(WebFetch(request, response), "");
    EXPECT_EQ(response.statusText, Message(FetchFailure::kTooLarge));
    EXPECT_TRUE(response.responseBytes.empty());
    // Resets to the default policy so the second pass does not keep the small limit; TearDown
    // restores the saved policy later.
    SetTransferPolicy(TransferPolicy());
  }
}

// A HEAD answer has no body, so announcing 5,000,000 bytes, nearly five times the 1 MiB limit,
// must not trigger the too-large failure.
TEST_F(WebFetchPolicy, AHeadRequestIsNotHeldToTheAnnouncedLength) {
  UseSmallMemoryLimit();
  RawHttpServer server([](const RawRequest&) {
    return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\n"};
  });
  WebRequest request;
  request.address = server.Origin() + "/big";
  request.method = kMethodHead;
  WebResponse response;
  WebFetch(request, response);
  EXPECT_EQ(response.statusText, "200 OK");
}

TEST_F(WebFetchPolicy, ExactlyTheLimitIsFineOneByteMoreFails) {
  UseSmallMemoryLimit();
  struct LimitCase {
    std::int64_t size;
    bool announced;
    bool ok;
  };
  // Four cases. 1,048,576 bytes passes and 1,048,577 fails, both with a Content-Length (checkable
  // up front) and without one (only counting received bytes can catch it).
  for (const LimitCase& param :
       {LimitCase{kSmallLimit, true, true}, LimitCase{kSmallLimit + 1, true, false},
        LimitCase{kSmallLimit, false, true}, LimitCase{kSmallLimit + 1, false, false}}) {
    SCOPED_TRACE(std::to_string(param.size) + (param.announced ? " bytes announced" : " bytes"));
    const std::string body(static_cast<std::size_t>(param.size), 'b');
    // Captures by reference. param and body live for the whole loop iteration, which is as long as
    // this server runs.
    RawHttpServer server([&](const RawRequest&) {
      const std::string length =
          param.announced ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "";
      // Without a length the body ends when the connection closes.
      return RawReply{"HTTP/1.1 200 OK\r\n" + length + "\r\n" + body, true};
    });
    WebResponse response;
    const Text text = WebFetch(server.Origin() + "/page", response);
    // On failure both the text and responseBytes are empty, so a too-large body leaves nothing
    // partial behind.
    EXPECT_EQ(text.size(), param.ok ? body.size() : 0u);
    EXPECT_EQ(response.statusText, param.ok ? Text("200 OK") : Message(FetchFailure::kTooLarge));
    EXPECT_EQ(response.responseBytes.size(), param.ok ? body.size() : 0u);
  }
}

TEST_F(WebFetchPolicy, ATricklingBodyEndsLikeABrokenOneKeepingWhatArrived) {
  UseShortRateWindow();
  // Five bytes a second keep moving, so the request's own time-out never fires; the policy's
  // 1 KiB/s over 2 s does.
  RawHttpServer server([](const RawRequest&) {
    // 150 one-byte pieces sent 200 ms apart would take 30 s. At 5 bytes/s, the 2 s window sees
    // about 10 bytes.
    RawReply reply{"HTTP/1.1 200 OK\r\nContent-Length: 150\r\n\r\n"};
    reply.pieces.assign(150, "x");
    reply.pause = std::chrono::milliseconds(200);
    return reply;
  });
  WebResponse response;
  const Text text = WebFetch(server.Origin() + "/trickle", response);
  // bodyComplete false together with status 200 OK is how a cut-off body appears, the same as for
  // a broken connection.
  EXPECT_FALSE(response.bodyComplete);
  EXPECT_EQ(response.statusText, "200 OK");
  EXPECT_LT(text.size(), 150u) << "the trickle ran to its end";
  // What arrived is kept and is all 'x', so no filler bytes are added to the partial text.
  EXPECT_EQ(text, Text(text.size(), 'x'));
}

TEST_F(WebFetchPolicy, AHeadTricklingInFailsAsNoResponse) {
  UseShortRateWindow();
  // The head is 232 bytes (17 + 11 + 200 + 4), sent one byte per 200 ms: about 46 s, well inside
  // the 120 s time-out, so only the rate rule can stop it.
  const std::string head = "HTTP/1.1 200 OK\r\nX-Padding: " + std::string(200, 'a') + "\r\n\r\n";
  RawHttpServer server([&head](const RawRequest&) {
    RawReply reply;
    for (const char c : head) reply.pieces.emplace_back(1, c);
    reply.pause = std::chrono::milliseconds(200);
    return reply;
  });
  WebRequest request;
  request.address = server.Origin() + "/slow-head";
  request.timeoutSeconds = 120;
  WebResponse response;
  EXPECT_EQ(WebFetch(request, response), "");
  // No complete head means no status line, so the failure is kNoResponse rather than a cut-off
  // 200.
  EXPECT_EQ(response.statusText, Message(FetchFailure::kNoResponse));
}

TEST_F(WebFetchPolicy, AnInterruptEndsAStalledFetchWith715) {
  RawHttpServer server([](const RawRequest&) {
    // Sends 5 of the 100 promised body bytes, then holds the socket, so the fetch stalls mid-body.
    return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst", false, true};
  });
  // Waits, for at most 10 s, until the server has recorded the request, so the interrupt reaches a
  // fetch in progress rather than one not yet started.
  std::thread interrupter([&server] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.Requests().empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Set from another thread, while WebFetch is blocked on the stalled read.
    SetInterruptSignal(SIGINT);
  });
  WebRequest request;
  request.address = server.Origin() + "/stalled";
  request.timeoutSeconds = 60;
  WebResponse response;
  const Text text = WebFetch(request, response);
  // Joined before the assertions so the thread cannot outlive server, which it captures by
  // reference.
  interrupter.join();
  // Even the 5 bytes that arrived are dropped when the fetch is interrupted.
  EXPECT_EQ(text, "");
  EXPECT_EQ(response.statusText, Message(FetchFailure::kInterrupted));
}

TEST_F(WebFetchPolicy, NoFetchStartsWhileAnInterruptIsSet) {
  RawHttpServer server([](const RawRequest&) { return RawReply{"HTTP/1.1 200 OK\r\n\r\n", true}; });
  // Set before the call; SIGTERM blocks a fetch just as SIGINT does.
  SetInterruptSignal(SIGTERM);
  WebResponse response;
  EXPECT_EQ(WebFetch(server.Origin() + "/", response), "");
  EXPECT_EQ(response.statusText, Message(FetchFailure::kInterrupted));
  // An empty request list shows the check happens before any connection is made.
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace quellora
