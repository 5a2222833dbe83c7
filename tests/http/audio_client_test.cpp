// The resumable download the program runs (AudioClient::Download) against servers on 127.0.0.1
// that answer as scripted: what it asks for, where each answer's body goes, and how it fails.
#include "http/audio_client.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "runtime/interrupt.h"
#include "support/proxy_variables.h"
#include "support/raw_http_server.h"
#include "support/scratch_folder.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;
using testing::RawHttpServer;
using testing::RawReply;
using testing::RawRequest;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

// Runs without proxy variables and puts back what it found; a file "a.mp3" is ready.
class AudioClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    limits.connectTimeout = std::chrono::milliseconds(3000);
    file = scratch.path() / "a.mp3";
    WriteWholeFile(file, "");
  }
  // Clears any interrupt a test has set, so that later tests can start transfers.
  void TearDown() override { SetInterruptSignal(0); }
  Outcome Download(const RawHttpServer& server, ResumePoint& resume) {
    AudioClient client(limits);
    return client.Download(server.Origin() + "/a.mp3", file, resume);
  }
  // Two whole downloads of /a.mp3 on client, one after the other, each into an emptied file.
  void DownloadTwiceIntoAnEmptyFile(AudioClient& client, const RawHttpServer& server,
                                    const std::string& body) {
    // The file is emptied and a new ResumePoint is used on each pass, so both downloads are whole
    // ones.
    for (int n = 0; n < 2; ++n) {
      WriteWholeFile(file, "");
      ResumePoint resume;
      const Outcome result = client.Download(server.Origin() + "/a.mp3", file, resume);
      EXPECT_TRUE(result.done()) << result.reason;
      EXPECT_EQ(ReadWholeFile(file), body);
    }
  }

  TransferPolicy limits;
  ScratchFolder scratch;
  fs::path file;

 private:
  testing::WithoutProxyVariables proxies_;
};

// close defaults to false, which lets the connection stay open for the next request unless a test
// asks otherwise.
RawHttpServer Answering(std::string bytes, bool close = false) {
  return RawHttpServer([bytes, close](const RawRequest&) { return RawReply{bytes, close}; });
}

TEST_F(AudioClientTest, AWholeAnswerIsTheFileAndSaysItsVersion) {
  RawHttpServer server = Answering(RawHttpServer::Answer("200 OK", {"ETag: \"v1\""}, "0123456789"));
  ResumePoint resume;
  const Outcome result = Download(server, resume);
  EXPECT_TRUE(result.done()) << result.reason;
  EXPECT_EQ(ReadWholeFile(file), "0123456789");
  EXPECT_EQ(resume.length, 10);
  EXPECT_EQ(resume.validator, "\"v1\"");
  EXPECT_EQ(resume.total, 10);
  ASSERT_EQ(server.Requests().size(), 1u);
  const RawRequest request = server.Requests()[0];
  EXPECT_EQ(request.head.substr(0, request.head.find("\r\n")), "GET /a.mp3 HTTP/1.0");
  EXPECT_EQ(request.Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(request.Header("Accept"), "*/*");
  EXPECT_EQ(request.Header("Pragma"), "no-cache");
  EXPECT_EQ(request.HeaderCount("Range"), 0);
}

// Two downloads on one client, one after the other: under the default limits each is an HTTP/1.0
// request on a connection of its own; with audio connections kept, the second goes over the
// first one's connection as HTTP/1.1, in the same shape otherwise.
TEST_F(AudioClientTest, KeptConnectionsCarryTheNextDownloadInTheSameShape) {
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept" : "fresh");
    limits.audioKeepsConnections = kept;
    RawHttpServer server = Answering(RawHttpServer::Answer("200 OK", {}, "0123456789"));
    AudioClient client(limits);
    DownloadTwiceIntoAnEmptyFile(client, server, "0123456789");
    const std::vector<RawRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const RawRequest& request : requests) {
      EXPECT_EQ(request.head.substr(0, request.head.find("\r\n")),
                kept ? "GET /a.mp3 HTTP/1.1" : "GET /a.mp3 HTTP/1.0");
      EXPECT_EQ(request.Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
      EXPECT_EQ(request.Header("Accept"), "*/*");
      EXPECT_EQ(request.Header("Pragma"), "no-cache");
    }
    // The server numbers the connections it accepts. With kept connections the second request
    // reuses the first connection; otherwise it arrives on the next connection, numbered one
    // higher.
    EXPECT_EQ(requests[1].connection, kept ? requests[0].connection : requests[0].connection + 1);
  }
}

// A kept connection the server closed while it lay idle is not the next download's failure: the
// download goes out again on a new connection.
TEST_F(AudioClientTest, AKeptConnectionTheServerClosedIsReplaced) {
  limits.audioKeepsConnections = true;
  // The server closes after each reply, so the kept connection is dead when the second download
  // starts. That download must still succeed on a new connection.
  RawHttpServer server = Answering(RawHttpServer::Answer("200 OK", {}, "abc"), true);
  AudioClient client(limits);
  DownloadTwiceIntoAnEmptyFile(client, server, "abc");
  const std::vector<RawRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].connection, requests[1].connection);
}

struct ValidatorCase {
  std::vector<std::string> headers;  // of the answer that breaks off
  std::string ifRange;               // sent with the next try; empty: none
};

class ValidatorTable : public AudioClientTest,
                       public ::testing::WithParamInterface<ValidatorCase> {};

TEST_P(ValidatorTable, TheNextTryAsksForTheRestOfThatVersion) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n";
  for (const std::string& line : GetParam().headers) head += line + "\r\n";
  // The head promises 10 bytes, but only 4 follow before the close, so the first try is cut short.
  RawHttpServer server = Answering(head + "\r\n0123", true);
  ResumePoint resume;
  const Outcome cut = Download(server, resume);
  EXPECT_FALSE(cut.done());
  EXPECT_EQ(cut.kind, FailureKind::kCutShort);
  EXPECT_EQ(ReadWholeFile(file), "0123");
  // The 4 received bytes stay in the file and become the resume length.
  EXPECT_EQ(resume.length, 4);
  Download(server, resume);
  ASSERT_EQ(server.Requests().size(), 2u);
  const RawRequest again = server.Requests()[1];
  EXPECT_EQ(again.Header("Range"), "bytes=4-");
  EXPECT_EQ(again.Header("If-Range"), GetParam().ifRange);
  // If-Range carries a strong ETag when there is one, and otherwise Last-Modified. A weak ETag
  // alone, or no validator at all, sends no If-Range, but Range is still sent.
  EXPECT_EQ(again.HeaderCount("If-Range"), GetParam().ifRange.empty() ? 0 : 1);
}

// For this head, Validator() gives the strong ETag when there is one, then Last-Modified, then
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidatorTable,
    ::testing::Values(
        ValidatorCase{{"ETag: \"strong\"", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT"},
                      "\"strong\""},
        ValidatorCase{{"ETag: W/\"weak\"", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT"},
                      "Sun, 06 Nov 1994 08:49:37 GMT"},
        ValidatorCase{{"ETag: W/\"weak\""}, ""}, ValidatorCase{{}, ""}));

// Content-Range 4-9/10 and ETag "v1" match the resume point, so the 6 bytes are appended after
// "0123".
TEST_F(AudioClientTest, A206ThatContinuesTheVersionIsWrittenAfterTheBytesInPlace) {
  WriteWholeFile(file, "0123");
  RawHttpServer server = Answering(RawHttpServer::Answer(
      "206 Partial Content", {"ETag: \"v1\"", "Content-Range: bytes 4-9/10"}, "456789"));
  ResumePoint resume{4, "\"v1\"", 10};
  const Outcome result = Download(server, resume);
  EXPECT_TRUE(result.done()) << result.reason;
  EXPECT_EQ(ReadWholeFile(file), "0123456789");
  EXPECT_EQ(resume.length, 10);
}

// A 200 replaces the old bytes, and the resume point takes the new ETag and a total of 5.
TEST_F(AudioClientTest, A200ToAResumedRequestStartsTheFileOver) {
  WriteWholeFile(file, "old!");
  RawHttpServer server = Answering(RawHttpServer::Answer("200 OK", {"ETag: \"v2\""}, "fresh"));
  ResumePoint resume{4, "\"v1\"", 10};
  const Outcome result = Download(server, resume);
  EXPECT_TRUE(result.done()) << result.reason;
  EXPECT_EQ(ReadWholeFile(file), "fresh");
  EXPECT_EQ(resume.validator, "\"v2\"");
  EXPECT_EQ(resume.total, 5);
}

struct MismatchCase {
  std::vector<std::string> headers;
};

class MismatchTable : public AudioClientTest, public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(MismatchTable, A206ThatDoesNotContinueEmptiesTheFileAndFailsTransiently) {
  WriteWholeFile(file, "0123");
  RawHttpServer server =
      Answering(RawHttpServer::Answer("206 Partial Content", GetParam().headers, "456789"));
  ResumePoint resume{4, "\"v1\"", 10};
  const Outcome result = Download(server, resume);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.reason, "range answer does not continue the file");
  EXPECT_TRUE(IsTransient(result.kind, result.status));
  // The file is cut to zero and the resume point cleared, so the next try asks for the whole file.
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(resume.length, 0);
  EXPECT_TRUE(resume.validator.empty());
}

// Each case breaks one condition: the range starts at 5 instead of 4, the total is 12 instead of
// 10, the ETag is "v2" instead of "v1", or there is no Content-Range at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, MismatchTable,
    ::testing::Values(MismatchCase{{"ETag: \"v1\"", "Content-Range: bytes 5-10/11"}},
                      MismatchCase{{"ETag: \"v1\"", "Content-Range: bytes 4-9/12"}},
                      MismatchCase{{"ETag: \"v2\"", "Content-Range: bytes 4-9/10"}},
                      MismatchCase{{"ETag: \"v1\""}}));

TEST_F(AudioClientTest, AnErrorAnswerNeverTouchesTheFile) {
  WriteWholeFile(file, "0123");
  RawHttpServer server =
      Answering(RawHttpServer::Answer("503 Busy", {"Retry-After: 7"}, "come back later"));
  ResumePoint resume{4, "\"v1\"", 10};
  const Outcome result = Download(server, resume);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.reason, "HTTP 503");
  EXPECT_EQ(result.kind, FailureKind::kHttpStatus);
  EXPECT_EQ(result.status, 503);
  // An error status leaves the bytes and the resume point untouched, and reports the status and
  // the Retry-After text as sent.
  EXPECT_EQ(result.retryAfter, "7");
  EXPECT_EQ(ReadWholeFile(file), "0123");
  EXPECT_EQ(resume.length, 4);
}

// A fileLimit of 8 faces a 10-byte body, so the download fails as kTooLarge and received stays 0.
TEST_F(AudioClientTest, ABodyAboveTheFileLimitFails) {
  limits.fileLimit = 8;
  RawHttpServer server = Answering(RawHttpServer::Answer("200 OK", {}, "0123456789"));
  ResumePoint resume;
  const Outcome result = Download(server, resume);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.kind, FailureKind::kTooLarge);
  EXPECT_EQ(result.reason, "larger than 8 bytes");
  EXPECT_EQ(result.received, 0);
}

TEST_F(AudioClientTest, ATransferThatStopsMovingFailsAsStalled) {
  // A rate below 1024 bytes per second, measured over 500 ms, counts as stalled.
  limits.minimumRate = 1024;
  limits.rateWindow = std::chrono::milliseconds(500);
  RawHttpServer server = RawHttpServer([](const RawRequest&) {
    RawReply reply;
    // The server sends 2 of the 100 announced bytes and then stops sending.
    reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n01";
    reply.stall = true;
    return reply;
  });
  ResumePoint resume;
  const Outcome result = Download(server, resume);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.kind, FailureKind::kStalled);
  // The reason shows the 1024 bytes as 1 KiB/s, and the failure is transient.
  EXPECT_EQ(result.reason, "stalled: less than 1 KiB/s for 500 ms");
  EXPECT_TRUE(IsTransient(result.kind, result.status));
}

TEST_F(AudioClientTest, AnInterruptEndsTheTransfer) {
  RawHttpServer server = RawHttpServer([](const RawRequest&) {
    // The interrupt is set inside the server's handler, after the request has arrived, so the
    // client sees it during the transfer.
    SetInterruptSignal(SIGINT);
    RawReply reply;
    reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n01";
    reply.stall = true;
    return reply;
  });
  ResumePoint resume;
  const Outcome result = Download(server, resume);
  EXPECT_FALSE(result.done());
  EXPECT_TRUE(result.interrupted());
  EXPECT_EQ(result.kind, FailureKind::kInterrupted);
  EXPECT_EQ(result.reason, "interrupted");
}

TEST_F(AudioClientTest, NoTransferStartsWhileAnInterruptIsSet) {
  RawHttpServer server = Answering(RawHttpServer::Answer("200 OK", {}, "0123456789"));
  SetInterruptSignal(SIGINT);
  ResumePoint resume;
  EXPECT_EQ(Download(server, resume).kind, FailureKind::kInterrupted);
  // With an interrupt already set, Download fails as kInterrupted without sending any request.
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace quellora
