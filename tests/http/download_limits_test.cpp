// The download forms under the transfer policy: size limits, the trickle rule, interrupts.
#include <gtest/gtest.h>

#include "download_fixture.h"
#include "http/download.h"

namespace quellora {
namespace {

using namespace download_testing;

// 1 << 20 is 1048576 bytes, the 1 MiB named in the expected reasons.
constexpr std::int64_t kSmallLimit = 1 << 20;

// Shortens both size limits to 1 MiB for the test that makes one.
void UseSmallLimits() {
  // Starts from the current policy so that only the two limits change; DownloadTest's TearDown
  // puts back the policy it saved.
  TransferPolicy policy = GetTransferPolicy();
  policy.memoryLimit = kSmallLimit;
  policy.fileLimit = kSmallLimit;
  SetTransferPolicy(policy);
}

// A server whose every answer is a body without end, written as fast as the client takes it.
RecordingServer MakeEndlessSite() {
  // One 64 KiB block is shared by every write, so the server's own memory stays fixed while the
  // body never ends.
  auto chunk = std::make_shared<std::string>(64 * 1024, 'e');
  return RecordingServer([chunk](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider("audio/mpeg", [chunk](std::size_t, httplib::DataSink& sink) {
      // The provider keeps writing as long as sink.write succeeds, so only the client can end the
      // body.
      return sink.write(chunk->data(), chunk->size());
    });
  });
}

// Waits (at most 10 s) until server has seen a request, then sets the interrupt flag.
std::thread InterruptOnceRequested(const RawHttpServer& server) {
  // The thread holds a reference to server, so the caller must join it before server is destroyed.
  // After the 10 s deadline it sets the flag even if no request came.
  return std::thread([&server] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.Requests().empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SetInterruptSignal(SIGINT);
  });
}

// The file limit ends an unannounced endless body. received stays at or below 1 MiB, the old file
// keeps its bytes, and the folder holds only that file, so the partial temporary file was removed.
TEST_F(DownloadTest, AnEndlessBodyFailsAtTheFileLimitAndLeavesNoFile) {
  UseSmallLimits();
  RecordingServer site = MakeEndlessSite();
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "t.MP3";
  WriteWholeFile(file, "the good old bytes");
  const Outcome result = HttpDownloadFile(site.Origin() + "/t.mp3", file);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.reason, "larger than 1 MiB");
  EXPECT_LE(result.received, kSmallLimit);
  EXPECT_EQ(ReadWholeFile(file), "the good old bytes");
  EXPECT_EQ(EntryCount(scratch.path()), 1) << "no temporary file may stay";
}

// The in-memory form applies the memory limit the same way; body may hold part of the stream, but
// never more than the limit.
TEST_F(DownloadTest, AnEndlessBodyInMemoryStopsAtTheMemoryLimit) {
  UseSmallLimits();
  RecordingServer site = MakeEndlessSite();
  Bytes body;
  const Outcome result = HttpReadFileChecked(site.Origin() + "/t.mp3", body);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.reason, "larger than 1 MiB");
  EXPECT_LE(body.size(), static_cast<std::size_t>(kSmallLimit));
}

// Announces one byte more than the small limit, then sends nothing and holds the connection:
// only the announcement can end the transfer soon.
RawReply AnnouncingTooMuch(const RawRequest&) {
  // 1048577 is kSmallLimit + 1; the announced body is never sent.
  return RawReply{"HTTP/1.0 200 OK\r\nContent-Length: 1048577\r\n\r\n", false, true};
}

// received is 0 because the announced length alone triggers the limit, before any body byte
// arrives.
TEST_F(DownloadTest, AContentLengthAboveTheLimitFailsBeforeAnyBodyIsRead) {
  UseSmallLimits();
  RawHttpServer server(&AnnouncingTooMuch);
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "t.MP3";
  WriteWholeFile(file, "the good old bytes");
  const Outcome result = HttpDownloadFile(server.Origin() + "/t.mp3", file);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.reason, "larger than 1 MiB");
  EXPECT_EQ(result.received, 0);
  EXPECT_EQ(ReadWholeFile(file), "the good old bytes");
  EXPECT_EQ(EntryCount(scratch.path()), 1);
}

TEST_F(DownloadTest, AContentLengthAboveTheLimitFailsBeforeAnyBodyIsReadInMemory) {
  UseSmallLimits();
  RawHttpServer server(&AnnouncingTooMuch);
  Bytes body;
  const Outcome result = HttpReadFileChecked(server.Origin() + "/t.mp3", body);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.reason, "larger than 1 MiB");
  EXPECT_TRUE(body.empty());
}

// 4294967297 is 4 GiB + 1, one byte over the default file limit, so no policy change is needed; no
// file is created at all.
TEST_F(DownloadTest, TheDefaultFileLimitIsFourGibibytes) {
  RawHttpServer server([](const RawRequest&) {
    return RawReply{"HTTP/1.0 200 OK\r\nContent-Length: 4294967297\r\n\r\n", false, true};
  });
  ScratchFolder scratch;
  const Outcome result = HttpDownloadFile(server.Origin() + "/t.mp3", scratch.path() / "t.MP3");
  EXPECT_EQ(result.reason, "larger than 4 GiB");
  EXPECT_EQ(EntryCount(scratch.path()), 0);
}

// Each size runs both forms, with and without Content-Length. Exactly 1048576 bytes passes and
// 1048577 fails, whether the limit is met through the announcement or by counting the bytes.
TEST_F(DownloadTest, ExactlyTheLimitIsFineOneByteMoreFails) {
  UseSmallLimits();
  struct LimitCase {
    std::int64_t size;
    bool announced;
    bool ok;
  };
  for (const LimitCase& param :
       {LimitCase{kSmallLimit, true, true}, LimitCase{kSmallLimit + 1, true, false},
        LimitCase{kSmallLimit, false, true}, LimitCase{kSmallLimit + 1, false, false}}) {
    SCOPED_TRACE(std::to_string(param.size) + (param.announced ? " bytes announced" : " bytes"));
    const std::string body(static_cast<std::size_t>(param.size), 'b');
    // Under HTTP/1.0 with no length the body ends at close, so the unannounced cases must be
    // counted as the bytes arrive.
    ScriptedSocketServer server([&](const std::string&) {
      const std::string length =
          param.announced ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "";
      return "HTTP/1.0 200 OK\r\n" + length + "\r\n" + body;
    });
    ScratchFolder scratch;
    const fs::path file = scratch.path() / "t.MP3";
    const Outcome result = HttpDownloadFile(server.Origin() + "/t.mp3", file);
    EXPECT_EQ(result.done(), param.ok) << result.reason;
    EXPECT_EQ(result.reason, param.ok ? "" : "larger than 1 MiB");
    EXPECT_EQ(EntryCount(scratch.path()), param.ok ? 1 : 0);
    // A failed download leaves no file, and the test expects ReadWholeFile to give an empty string
    // for it, hence size 0.
    EXPECT_EQ(ReadWholeFile(file).size(), param.ok ? body.size() : 0u);

    Bytes inMemory;
    const Outcome read = HttpReadFileChecked(server.Origin() + "/t.mp3", inMemory);
    EXPECT_EQ(read.done(), param.ok) << read.reason;
    // Without an announcement the bytes before the one too many are kept; with one, none is
    // read.
    if (param.ok || param.announced) {
      EXPECT_EQ(inMemory.size(), param.ok ? body.size() : 0u);
    } else {
      EXPECT_LT(inMemory.size(), body.size());
    }
  }
}

TEST_F(DownloadTest, ATricklingBodyFailsAsStalledAndLeavesNoFile) {
  // Five bytes a second keep moving, far below 1 KiB/s over the fixture's 2 s window.
  RawHttpServer server([](const RawRequest&) {
    // 150 one-byte pieces 200 ms apart would take 30 s, so the rate check must stop the transfer
    // before all 150 bytes arrive.
    RawReply reply{"HTTP/1.0 200 OK\r\n\r\n"};
    reply.pieces.assign(150, "x");
    reply.pause = std::chrono::milliseconds(200);
    reply.close = true;
    return reply;
  });
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "t.MP3";
  WriteWholeFile(file, "the good old bytes");
  const Outcome result = HttpDownloadFile(server.Origin() + "/t.mp3", file);
  EXPECT_FALSE(result.done());
  // The 2 s in the reason is the fixture's rateWindow.
  EXPECT_EQ(result.reason, "stalled: less than 1 KiB/s for 2 s");
  EXPECT_LT(result.received, 150) << "the trickle ran to its end";
  EXPECT_EQ(ReadWholeFile(file), "the good old bytes");
  EXPECT_EQ(EntryCount(scratch.path()), 1);
}

TEST_F(DownloadTest, AnInterruptEndsAStalledDownloadAndLeavesNoFile) {
  // A long window, so that only the interrupt ends the transfer soon.
  TransferPolicy policy = GetTransferPolicy();
  policy.rateWindow = std::chrono::seconds(30);
  SetTransferPolicy(policy);
  RawHttpServer server([](const RawRequest&) {
    return RawReply{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nfirst", false, true};
  });
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "t.MP3";
  WriteWholeFile(file, "the good old bytes");
  // The interrupter starts before the download so it can watch for the request, and it is joined
  // before the checks so it cannot outlive server.
  std::thread interrupter = InterruptOnceRequested(server);
  const Outcome result = HttpDownloadFile(server.Origin() + "/t.mp3", file);
  interrupter.join();
  EXPECT_FALSE(result.done());
  EXPECT_TRUE(result.interrupted());
  EXPECT_EQ(result.reason, "interrupted");
  EXPECT_EQ(ReadWholeFile(file), "the good old bytes");
  EXPECT_EQ(EntryCount(scratch.path()), 1) << "no temporary file may stay";
}

TEST_F(DownloadTest, NoDownloadStartsWhileAnInterruptIsSet) {
  RecordingServer site = MakeSite();
  ScratchFolder scratch;
  // With the flag already set, neither form sends a request. The flag is cleared before the final
  // call, which must then succeed.
  SetInterruptSignal(SIGTERM);
  const Outcome result = HttpDownloadFile(site.Origin() + "/ok", scratch.path() / "t.MP3");
  Bytes body;
  const Outcome read = HttpReadFileChecked(site.Origin() + "/ok", body);
  SetInterruptSignal(0);
  EXPECT_TRUE(result.interrupted());
  EXPECT_EQ(result.reason, "interrupted");
  EXPECT_TRUE(read.interrupted());
  EXPECT_TRUE(site.Requests().empty());
  EXPECT_EQ(EntryCount(scratch.path()), 0);
  EXPECT_TRUE(HttpDownloadFile(site.Origin() + "/ok", scratch.path() / "t.MP3").done())
      << "a cleared flag lets downloads run again";
}

}  // namespace
}  // namespace quellora
