/*
 * Exercises the two download forms against local test servers: HttpReadFileChecked and
 * HttpReadFile fill a byte buffer, and HttpDownloadFile streams into a file. The tests pin the
 * request on the wire and how each answer maps to an Outcome's status, kind, reason and byte
 * counts. They also pin how a proxy is chosen from the environment and the policy. A failed
 * streaming download must leave any existing file as it was, with no temporary file beside it.
 * Every test runs under DownloadTest, which sets short limits and clears proxy variables, then
 * restores both.
 */
#include "http/download.h"

#include <gtest/gtest.h>

#include "download_fixture.h"
#include "support/album_site.h"

namespace quellora {
namespace {

using namespace download_testing;

// The body holds a NUL at index 4, so all 13 bytes must be handled by length rather than as a C
// string; received and contentLength both count it.
TEST_F(DownloadTest, ReturnsTheBodyOfA200) {
  RecordingServer site = MakeSite();
  Bytes body;
  const Outcome result = HttpReadFileChecked(site.Origin() + "/ok", body);
  EXPECT_TRUE(result.done()) << result.reason;
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.received, 13) << "the whole body";
  EXPECT_EQ(result.contentLength, 13);
  EXPECT_EQ(AsString(body), std::string("body\0with nul", 13));
  // HttpReadFile gives the same bytes without an Outcome.
  EXPECT_EQ(AsString(HttpReadFile(site.Origin() + "/ok")), std::string("body\0with nul", 13));
}

// The plain form returns a 404's body like any other. Only the checked form reports the failure,
// with kind kHttpStatus and reason "HTTP 404", while still counting all 34 bytes received.
TEST_F(DownloadTest, A404GivesItsBodyAndItsStatus) {
  RecordingServer site = MakeSite();
  EXPECT_EQ(AsString(HttpReadFile(site.Origin() + "/missing")),
            "<html><body>not here</body></html>");
  Bytes body;
  const Outcome result = HttpReadFileChecked(site.Origin() + "/missing", body);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.status, 404);
  EXPECT_EQ(result.received, 34) << "the whole body";
  EXPECT_EQ(result.contentLength, 34);
  EXPECT_EQ(result.kind, FailureKind::kHttpStatus);
  EXPECT_EQ(result.reason, "HTTP 404");
}

TEST_F(DownloadTest, RedirectsAreFollowed) {
  RecordingServer site = MakeSite();
  Bytes body;
  const Outcome result = HttpReadFileChecked(site.Origin() + "/old", body);
  EXPECT_TRUE(result.done()) << result.reason;
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(AsString(body), std::string("body\0with nul", 13));
  // Two requests reach the site, and the second is for the redirect target /ok.
  ASSERT_EQ(site.Requests().size(), 2u);
  EXPECT_EQ(site.Requests()[1].target, "/ok");
}

TEST_F(DownloadTest, TheFragmentIsNotSent) {
  RecordingServer site = MakeSite();
  // The part after # is never sent, while the query is.
  HttpReadFile(site.Origin() + "/ok?x=1#part-2");
  ASSERT_EQ(site.Requests().size(), 1u);
  EXPECT_EQ(site.Requests()[0].target, "/ok?x=1");
}

TEST_F(DownloadTest, BlanksAndNonAsciiAreSentPercentEncodedUtf8) {
  RecordingServer site = MakeSite();
  // Each non-ASCII character is sent as its UTF-8 bytes, percent-encoded, and blanks become %20 in
  // both path and query, so "q=a b" arrives as q=a%20b.
  HttpReadFile(site.Origin() + FromUtf8("/专辑 一/第1回 🐎.mp3?q=a b"));
  ASSERT_EQ(site.Requests().size(), 1u);
  EXPECT_EQ(site.Requests()[0].target,
            "/%E4%B8%93%E8%BE%91%20%E4%B8%80/%E7%AC%AC1%E5%9B%9E%20%F0%9F%90%8E.mp3?q=a%20b");
}

TEST_F(DownloadTest, TheRequestIsAnHttp10GetWithTheFixedHeaders) {
  // A raw socket server shows the request head exactly as it was sent.
  ScriptedSocketServer server([](const std::string&) {
    return std::string("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhi");
  });
  Bytes body;
  const Outcome result = HttpReadFileChecked(server.Origin() + "/a/b.mp3?k=v", body);
  EXPECT_TRUE(result.done()) << result.reason;
  ASSERT_EQ(server.Heads().size(), 1u);
  const std::string head = server.Heads()[0];
  // rfind(..., 0) can match only at position 0, so the head must begin with this request line.
  EXPECT_EQ(head.rfind("GET /a/b.mp3?k=v HTTP/1.0\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"),
            std::string::npos)
      << head;
  EXPECT_NE(head.find("\r\nAccept: */*\r\n"), std::string::npos) << head;
  // find and rfind agree only when the header occurs once.
  EXPECT_EQ(head.find("Accept:"), head.rfind("Accept:")) << "one Accept header only: " << head;
  EXPECT_NE(head.find("\r\nPragma: no-cache\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nHost: 127.0.0.1:"), std::string::npos) << head;
  // The head ends with the blank line, so no body follows the GET.
  EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");
}

TEST_F(DownloadTest, ABodyCutShortIsReportedAsNotWhole) {
  ScriptedSocketServer server([](const std::string&) {
    return std::string("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
  });
  Bytes body;
  const Outcome result = HttpReadFileChecked(server.Origin() + "/t.mp3", body);
  // Content-Length 100 but only 10 bytes before the close: the kind is kCutShort, which counts as
  // transient, and the 10 bytes stay in body.
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.kind, FailureKind::kCutShort);
  EXPECT_TRUE(result.transient());
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.received, 10);
  EXPECT_EQ(result.contentLength, 100);
  EXPECT_NE(result.reason.find("cut short"), std::string::npos) << result.reason;
  EXPECT_EQ(AsString(body), "0123456789") << "the bytes received so far are kept";
}

TEST_F(DownloadTest, ABodyEndedByCloseWithoutLengthIsWhole) {
  ScriptedSocketServer server(
      [](const std::string&) { return std::string("HTTP/1.0 200 OK\r\n\r\nuntil close"); });
  Bytes body;
  const Outcome result = HttpReadFileChecked(server.Origin() + "/t.mp3", body);
  EXPECT_TRUE(result.done()) << result.reason;
  // contentLength -1 means no length was announced; a body ended by the close then counts as
  // whole.
  EXPECT_EQ(result.contentLength, -1);
  EXPECT_EQ(AsString(body), "until close");
}

TEST_F(DownloadTest, AHostThatNeverAnswersGivesEmptyBytes) {
  // Tighter limits than the fixture's make the silent host fail quickly. body starts as {1, 2, 3}
  // to show that a failure empties it.
  TransferPolicy policy = GetTransferPolicy();
  policy.connectTimeout = std::chrono::milliseconds(1000);
  policy.rateWindow = std::chrono::seconds(1);
  SetTransferPolicy(policy);
  SilentListener silent;
  Bytes body{1, 2, 3};
  const Outcome result = HttpReadFileChecked(silent.Origin() + "/t.mp3", body);
  EXPECT_TRUE(body.empty());
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(result.reason.empty());
  // The plain form also gives empty bytes for the same host.
  EXPECT_TRUE(HttpReadFile(silent.Origin() + "/t.mp3").empty());
}

TEST_F(DownloadTest, AClosedPortGivesEmptyBytesAndSaysSo) {
  const std::string address = "http://127.0.0.1:" + std::to_string(testing::ClosedPort()) + "/t";
  Bytes body;
  const Outcome result = HttpReadFileChecked(address, body);
  EXPECT_TRUE(body.empty());
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.status, 0);
  // rfind(..., 0) requires the reason to begin with "cannot connect".
  EXPECT_EQ(result.reason.rfind("cannot connect", 0), 0u) << result.reason;
}

TEST_F(DownloadTest, TheEmptyAddressMakesNoRequest) {
  // Any request would have to go through the proxy, which records it.
  RecordingServer proxy = MakeSite();
  // Set on top of the fixture's cleared variables, which the fixture restores afterwards.
  setenv("http_proxy", proxy.Origin().c_str(), 1);
  Bytes body;
  const Outcome result = HttpReadFileChecked("", body);
  EXPECT_TRUE(body.empty());
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.status, 0);
  // The empty address fails before any transfer, with status 0 and reason "empty address".
  EXPECT_EQ(result.reason, "empty address");
  EXPECT_TRUE(HttpReadFile("").empty());
  EXPECT_TRUE(proxy.Requests().empty());
}

TEST_F(DownloadTest, OtherSchemesAreRefusedWithoutTouchingThem) {
  ScriptedSocketServer server([](const std::string&) { return std::string(); });
  const std::string hostAndPort = server.Origin().substr(7);
  const std::vector<std::string> addresses = {"ftp://" + hostAndPort + "/t.mp3",
                                              "file:///etc/passwd", "127.0.0.1/no-scheme",
                                              "gopher://" + hostAndPort + "/"};
  for (const std::string& address : addresses) {
    Bytes body;
    const Outcome result = HttpReadFileChecked(address, body);
    EXPECT_TRUE(body.empty()) << address;
    EXPECT_FALSE(result.done()) << address;
  }
  // The server saw no request head at all, not even for the ftp and gopher addresses that point at
  // it, so no scheme other than http is sent.
  EXPECT_TRUE(server.Heads().empty());
}

TEST_F(DownloadTest, TheProxyFromTheEnvironmentCarriesTheRequest) {
  RecordingServer proxy([](const httplib::Request&, httplib::Response& response) {
    response.set_content("via proxy", "text/plain");
  });
  setenv("http_proxy", proxy.Origin().c_str(), 1);
  // The host is never looked up here; when the request goes through a proxy, the whole absolute
  // address is the request target.
  EXPECT_EQ(AsString(HttpReadFile("http://audio.example.invalid/t.mp3")), "via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].target, "http://audio.example.invalid/t.mp3");
}

TEST_F(DownloadTest, NoProxyHostsAreReachedDirectly) {
  RecordingServer proxy = MakeSite();
  RecordingServer site = MakeSite();
  setenv("http_proxy", proxy.Origin().c_str(), 1);
  setenv("no_proxy", "127.0.0.1", 1);
  EXPECT_EQ(HttpReadFile(site.Origin() + "/ok").size(), 13u);
  EXPECT_EQ(site.Requests().size(), 1u);
  EXPECT_TRUE(proxy.Requests().empty());
}

TEST_F(DownloadTest, ThePolicysProxyWinsOverTheEnvironment) {
  RecordingServer envProxy = MakeSite();
  RecordingServer proxy([](const httplib::Request&, httplib::Response& response) {
    response.set_content("via the given proxy", "text/plain");
  });
  setenv("http_proxy", envProxy.Origin().c_str(), 1);
  // no_proxy names the target host too, yet the policy's proxy still carries the request, so the
  // policy overrides both variables.
  setenv("no_proxy", "audio.example.invalid", 1);
  TransferPolicy policy = GetTransferPolicy();
  policy.proxy = proxy.Origin();
  SetTransferPolicy(policy);
  EXPECT_EQ(AsString(HttpReadFile("http://audio.example.invalid/t.mp3")), "via the given proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].target, "http://audio.example.invalid/t.mp3");
  EXPECT_TRUE(envProxy.Requests().empty());
}

TEST_F(DownloadTest, AProxyThatRefusesIsNamedInTheReason) {
  const std::string proxy = "127.0.0.1:" + std::to_string(testing::ClosedPort());
  setenv("http_proxy", ("http://" + proxy).c_str(), 1);
  Bytes body;
  const Outcome result = HttpReadFileChecked("http://audio.example.invalid/t.mp3", body);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.kind, FailureKind::kRefused);
  // The reason names the proxy's host:port rather than the target, and the kind is kRefused.
  EXPECT_EQ(result.reason, "cannot reach the proxy " + proxy + ": connection refused");
}

// The streaming form.

TEST_F(DownloadTest, StreamingPutsTheFileInPlaceOnSuccess) {
  RecordingServer site = MakeSite();
  ScratchFolder scratch;
  // A non-ASCII file name, passed through Gb, must replace the old file, with no temporary file
  // left beside it.
  const fs::path file = scratch.path() / "第01回 桃园.MP3";
  WriteWholeFile(file, "old");
  const Outcome result = HttpDownloadFile(site.Origin() + "/ok", Gb(file));
  EXPECT_TRUE(result.done()) << result.reason;
  EXPECT_EQ(ReadWholeFile(file), std::string("body\0with nul", 13));
  EXPECT_EQ(EntryCount(scratch.path()), 1);
}

TEST_F(DownloadTest, StreamingRefusesAPageOrAnEmptyAnswerAndKeepsTheFile) {
  // Two answers the streaming form refuses: a text/html page and an empty audio/mpeg body. Either
  // way status is 200 and the old file stays.
  for (const std::string& answer :
       {RawHttpServer::Answer("200 OK", {"Content-Type: text/html"}, "<html>wall</html>"),
        RawHttpServer::Answer("200 OK", {"Content-Type: audio/mpeg"}, "")}) {
    RawHttpServer server([&](const RawRequest&) { return RawReply{answer, true}; });
    ScratchFolder scratch;
    const fs::path file = scratch.path() / "a.MP3";
    WriteWholeFile(file, "old");
    const Outcome result = HttpDownloadFile(server.Origin() + "/a.mp3", Gb(file));
    EXPECT_FALSE(result.done());
    EXPECT_EQ(result.status, 200);
    EXPECT_TRUE(result.reason == "not audio: text/html" || result.reason == "empty answer")
        << result.reason;
    EXPECT_EQ(ReadWholeFile(file), "old");
    EXPECT_EQ(EntryCount(scratch.path()), 1);
  }
}

// The in-memory form accepts a page and unpacks a gzip body, yet never sends Accept-Encoding.
TEST_F(DownloadTest, TheInMemoryFormReadsAPageAndDecodesACodedBody) {
  RawHttpServer server([](const RawRequest& request) {
    if (request.target == "/page") {
      return RawReply{RawHttpServer::Answer("200 OK", {"Content-Type: text/html"}, "<html>"), true};
    }
    return RawReply{
        RawHttpServer::Answer("200 OK", {"Content-Encoding: gzip"}, testing::Gzip("decoded text")),
        true};
  });
  Bytes body;
  EXPECT_TRUE(HttpReadFileChecked(server.Origin() + "/page", body).done());
  EXPECT_EQ(AsString(body), "<html>");
  const Outcome coded = HttpReadFileChecked(server.Origin() + "/coded", body);
  EXPECT_TRUE(coded.done()) << coded.reason;
  EXPECT_EQ(AsString(body), "decoded text");
  for (const RawRequest& request : server.Requests()) {
    EXPECT_EQ(request.HeaderCount("Accept-Encoding"), 0);
  }
}

TEST_F(DownloadTest, CallsOnDifferentThreadsRunAtTheSameTime) {
  // Each answer waits (with a deadline) until the other request has arrived too: with calls
  // serialised the first would wait out the deadline and the second would find it passed.
  std::mutex mutex;
  std::condition_variable arrived;
  int inside = 0;
  int peak = 0;
  RecordingServer site([&](const httplib::Request&, httplib::Response& response) {
    std::unique_lock lock(mutex);
    ++inside;
    peak = std::max(peak, inside);
    arrived.notify_all();
    // Each handler waits up to 20 s until two handlers are inside at once, so peak reaching 2
    // shows the calls overlapped.
    arrived.wait_for(lock, std::chrono::seconds(20), [&] { return peak >= 2; });
    --inside;
    response.set_content("x", "audio/mpeg");
  });
  Outcome first;
  Outcome second;
  Bytes otherBody;
  // The second call runs on its own thread while the first runs on this one.
  std::thread other([&] { second = HttpReadFileChecked(site.Origin() + "/a", otherBody); });
  Bytes body;
  first = HttpReadFileChecked(site.Origin() + "/b", body);
  other.join();
  EXPECT_TRUE(first.done()) << first.reason;
  EXPECT_TRUE(second.done()) << second.reason;
  std::lock_guard lock(mutex);
  EXPECT_EQ(peak, 2);
}

TEST_F(DownloadTest, ThePathFormWritesIntoAFolderWhoseNameIsNoValidUtf8) {
  RecordingServer site = MakeSite();
  ScratchFolder scratch;
  // A 0xFF byte never occurs in valid UTF-8, so the path form must pass the folder and file names
  // through as raw bytes.
  const fs::path folder = scratch.path() / std::string("album \xFF");
  ASSERT_TRUE(fs::create_directory(folder));
  const fs::path file = folder / std::string("\xFF t.MP3");
  WriteWholeFile(file, "old");
  const Outcome result = HttpDownloadFile(site.Origin() + "/ok", file);
  EXPECT_TRUE(result.done()) << result.reason;
  EXPECT_EQ(ReadWholeFile(file), std::string("body\0with nul", 13));
  EXPECT_EQ(EntryCount(folder), 1) << "no temporary file beside the track";
  // An empty path fails with "no file name".
  EXPECT_EQ(HttpDownloadFile(site.Origin() + "/ok", fs::path()).reason, "no file name");
}

// name labels the instance. failureStart must begin the reason, and the empty string for the
// no-answer case matches any reason.
struct FailedDownload {
  const char* name;
  std::string reply;
  const char* failureStart;
};

class StreamingFailureTest : public DownloadTest,
                             public ::testing::WithParamInterface<FailedDownload> {};

TEST_P(StreamingFailureTest, LeavesAnExistingFileUntouchedAndNoTemporaryFile) {
  // The server reads the running test's parameter; the empty reply sends back nothing at all.
  ScriptedSocketServer server([](const std::string&) { return GetParam().reply; });
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "t.MP3";
  WriteWholeFile(file, "the good old bytes");
  const Outcome result = HttpDownloadFile(server.Origin() + "/t.mp3", Gb(file));
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.reason.rfind(GetParam().failureStart, 0), 0u) << result.reason;
  EXPECT_EQ(ReadWholeFile(file), "the good old bytes");
  EXPECT_EQ(EntryCount(scratch.path()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StreamingFailureTest,
    ::testing::Values(FailedDownload{"NotFound",
                                     "HTTP/1.0 404 Not Found\r\nContent-Length: 5\r\n\r\nnope!",
                                     "HTTP 404"},
                      FailedDownload{"ServerError", "HTTP/1.0 500 Oops\r\n\r\nbroken", "HTTP 500"},
                      FailedDownload{"CutShort",
                                     "HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\nonly ten..",
                                     "body cut short"},
                      FailedDownload{"NoAnswerAtAll", "", ""}),
    [](const ::testing::TestParamInfo<FailedDownload>& info) { return info.param.name; });

TEST_F(DownloadTest, StreamingWithoutAFileNameDoesNotTouchTheDisk) {
  RecordingServer site = MakeSite();
  // An empty file name fails. A file inside a folder that does not exist fails with "cannot create
  // file" and creates nothing, not even the folder.
  EXPECT_FALSE(HttpDownloadFile(site.Origin() + "/ok", "").done());
  ScratchFolder scratch;
  const Outcome result =
      HttpDownloadFile(site.Origin() + "/ok", Gb(scratch.path() / "missing" / "t.MP3"));
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.reason, "cannot create file");
  EXPECT_EQ(EntryCount(scratch.path()), 0);
}

TEST_F(DownloadTest, AFailedWriteWhileStreamingLeavesTheExistingFile) {
  RecordingServer site([](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(256 * 1024, 'a'), "audio/mpeg");
  });
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "t.MP3";
  WriteWholeFile(file, "the good old bytes");
  // RLIMIT_FSIZE is lowered to 64 KiB, under the 256 KiB body, so writing fails. SIGXFSZ is
  // ignored so that going over the limit gives a write error instead of ending the process. Both
  // are put back before the checks.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lowered = saved;
  lowered.rlim_cur = 64 * 1024;
  setrlimit(RLIMIT_FSIZE, &lowered);
  const Outcome result = HttpDownloadFile(site.Origin() + "/t.mp3", Gb(file));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.reason, "cannot write file");
  EXPECT_EQ(ReadWholeFile(file), "the good old bytes");
  EXPECT_EQ(EntryCount(scratch.path()), 1);
}

TEST_F(DownloadTest, Streaming200MegabytesKeepsMemoryFlat) {
  // Memory is sampled before the download, inside the provider while the body flows, and after it.
  // Growth must stay under 100 MiB for a 200 MiB body.
  const long before = ResidentBytes();
  std::atomic<long> peak{before};
  // One chunk buffer for the whole body: allocating one per call would make the sanitizer
  // build's quarantine of freed blocks show up as growth.
  auto chunk = std::make_shared<std::string>(kChunk, '\0');
  RecordingServer site([&peak, chunk](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        kSize, "audio/mpeg",
        [&peak, chunk](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          // The provider runs while the client receives: sample the process's memory here.
          const long now = ResidentBytes();
          long seen = peak.load();
          // Compare-and-swap loop that raises peak to now unless a larger value is already stored;
          // on failure, seen is reloaded and checked again.
          while (now > seen && !peak.compare_exchange_weak(seen, now)) {
          }
          // Each call sends at most kChunk bytes, and the provider is called again for the rest.
          const std::size_t n = std::min(length, kChunk);
          // Each byte is its offset modulo 251, so a later check can tell where it sits; offset
          // 251, for example, holds 0.
          for (std::size_t i = 0; i < n; ++i) {
            (*chunk)[i] = static_cast<char>((offset + i) % 251);
          }
          return sink.write(chunk->data(), n);
        });
  });
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "big.MP3";
  const Outcome result = HttpDownloadFile(site.Origin() + "/big.mp3", Gb(file));
  const long after = ResidentBytes();
  ASSERT_TRUE(result.done()) << result.reason;
  EXPECT_EQ(result.received, static_cast<std::int64_t>(kSize));
  ASSERT_EQ(fs::file_size(file), kSize);
  // Holding the body would add at least its 200 MB; a streaming copy adds a few buffers (the
  // sanitizer build's quarantine of freed blocks adds some tens of MB on its own).
  EXPECT_LT(std::max(peak.load(), after) - before, 100L * 1024 * 1024)
      << "resident memory grew with the body";
  std::ifstream stream(file, std::ios::binary);
  // The last three bytes are read back and compared with offset % 251 for offsets kSize-3 to
  // kSize-1, which shows the end of the file arrived in order.
  stream.seekg(static_cast<std::streamoff>(kSize - 3));
  char tail[3] = {};
  stream.read(tail, 3);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(static_cast<unsigned char>(tail[i]), (kSize - 3 + i) % 251);
  }
}

}  // namespace
}  // namespace quellora
