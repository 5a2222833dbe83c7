// WebFetch against a socket-level server on 127.0.0.1: answers that fail, stall, break off or
// arrive in unusual shapes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/fetch_failure.h"
#include "http/web_fetch.h"
#include "runtime/codepage.h"
#include "support/raw_http_server.h"
#include "support/socket_servers.h"

namespace quellora {
namespace {

using ::testing::HasSubstr;
using testing::RawHttpServer;
using testing::RawReply;
using testing::RawRequest;
using ::testing::StartsWith;

// A 200 reply with the given extra headers and body, built by the server's Answer helper.
RawReply Ok(const std::string& body, std::vector<std::string> headers = {}) {
  return RawReply{RawHttpServer::Answer("200 OK", headers, body)};
}

// FetchFailureMessage's text wrapped in Text, so it compares directly with statusText.
Text Message(FetchFailure failure) {
  return Text(FetchFailureMessage(failure));
}

// Each /n redirects to /n+1. Eleven requests are the first one plus ten followed redirects before
// kTooManyHops. The status text is kNoResponse's message and the returned body is empty.
TEST(WebFetch, EndlessRedirectsFailAfterTen) {
  RawHttpServer server([](const RawRequest& r) {
    const int next = std::atoi(r.target.c_str() + 1) + 1;
    return RawReply{RawHttpServer::Answer("302 Found", {"Location: /" + std::to_string(next)}, "")};
  });
  WebResponse response;
  EXPECT_EQ(WebFetch(server.Origin() + "/0", response), "");
  EXPECT_EQ(response.statusText, Message(FetchFailure::kNoResponse));
  EXPECT_TRUE(response.outcome.failed());
  EXPECT_EQ(response.outcome.kind, FailureKind::kTooManyHops);
  EXPECT_EQ(server.Requests().size(), 11u);
}

// For ftp, file, mailto and a malformed URL, no second request is made. A new server for each
// location keeps each count at exactly one.
TEST(WebFetch, RedirectToAnotherSchemeFailsWith711AndSaysSo) {
  for (const char* location :
       {"ftp://127.0.0.1/x", "file:///etc/passwd", "mailto:a@b", "http://[bad/x"}) {
    RawHttpServer server([&](const RawRequest&) {
      return RawReply{
          RawHttpServer::Answer("302 Found", {std::string("Location: ") + location}, "moved")};
    });
    WebResponse response;
    EXPECT_EQ(WebFetch(server.Origin() + "/", response), "") << location;
    EXPECT_EQ(response.statusText, Message(FetchFailure::kSend)) << location;
    EXPECT_TRUE(response.outcome.failed()) << location;
    EXPECT_EQ(response.outcome.kind, FailureKind::kBadRedirect) << location;
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

// Addresses that are empty, use another scheme, lack a scheme or lack a host all fail before
// anything is sent. The pre-filled headers and bytes show that the response's other fields stay as
// they were.
TEST(WebFetch, BadAddressesFailWith701AndTouchNothingElse) {
  for (const char* address : {"", "ftp://127.0.0.1/x", "127.0.0.1/x", "http://"}) {
    WebResponse response;
    response.responseHeaders = "old";
    response.responseBytes = {1};
    EXPECT_EQ(WebFetch(address, response), "");
    EXPECT_EQ(response.statusText, Message(FetchFailure::kBadAddress)) << address;
    EXPECT_EQ(response.responseHeaders, "old");
    EXPECT_EQ(response.responseBytes, Bytes{1});
  }
}

// Nothing listens on ClosedPort, so the connection is refused and gets the kSend message.
TEST(WebFetch, RefusedConnectionFailsWith711) {
  WebResponse response;
  EXPECT_EQ(WebFetch("http://127.0.0.1:" + std::to_string(testing::ClosedPort()) + "/", response),
            "");
  EXPECT_EQ(response.statusText, Message(FetchFailure::kSend));
}

// With an empty reply, responseBytes keeps the value set before the call.
TEST(WebFetch, ServerClosingWithoutAnswerFailsWith712) {
  RawHttpServer server([](const RawRequest&) { return RawReply{"", true}; });
  WebResponse response;
  response.responseBytes = {7};
  EXPECT_EQ(WebFetch(server.Origin() + "/", response), "");
  EXPECT_EQ(response.statusText, Message(FetchFailure::kNoResponse));
  EXPECT_EQ(response.responseBytes, Bytes{7});
}

TEST(WebFetch, MalformedAnswerFailsWith712) {
  RawHttpServer server([](const RawRequest&) { return RawReply{"garbage\r\n\r\n", true}; });
  WebResponse response;
  EXPECT_EQ(WebFetch(server.Origin() + "/", response), "");
  EXPECT_EQ(response.statusText, Message(FetchFailure::kNoResponse));
}

// A reply that sends nothing is ended by the 1 s timeout. No head arrived, so responseHeaders
// keeps its old value.
TEST(WebFetch, StalledServerFailsAfterTheTimeout) {
  RawHttpServer server([](const RawRequest&) { return RawReply{"", false, true}; });
  WebRequest request;
  request.address = server.Origin() + "/slow";
  request.timeoutSeconds = 1;
  WebResponse response;
  response.responseHeaders = "old";
  EXPECT_EQ(WebFetch(request, response), "");
  EXPECT_EQ(response.statusText, Message(FetchFailure::kNoResponse));
  EXPECT_EQ(response.responseHeaders, "old");
}

// Content-Length promises 100 bytes, but only 10 arrive before the stall. Those 10 bytes are
// returned and kept, the status is still 200 OK, and bodyComplete is false.
TEST(WebFetch, BodyStallingHalfWayKeepsWhatArrived) {
  RawHttpServer server([](const RawRequest&) {
    return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst half", false, true};
  });
  WebRequest request;
  request.address = server.Origin() + "/slow";
  request.timeoutSeconds = 1;
  WebResponse response;
  EXPECT_EQ(WebFetch(request, response), "first half");
  EXPECT_EQ(response.statusText, "200 OK");
  EXPECT_EQ(response.responseBytes.size(), 10u);
  EXPECT_FALSE(response.bodyComplete);
}

// Six one-byte pieces 400 ms apart take at least 2 s, past the 1 s timeoutSeconds, yet the fetch
// completes. So a body that keeps moving is not cut off by that timeout.
TEST(WebFetch, SlowButMovingBodyOutlastsTheTimeout) {
  RawHttpServer server([](const RawRequest&) {
    RawReply reply{"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n"};
    reply.pieces = {"a", "b", "c", "d", "e", "f"};
    reply.pause = std::chrono::milliseconds(400);
    return reply;
  });
  WebRequest request;
  request.address = server.Origin() + "/trickle";
  request.timeoutSeconds = 1;
  WebResponse response;
  EXPECT_EQ(WebFetch(request, response), "abcdef");
  EXPECT_EQ(response.statusText, "200 OK");
  EXPECT_TRUE(response.bodyComplete);
}

// A redirect to a closed port fails the same way as a refused direct connection.
TEST(WebFetch, RedirectToARefusingServerFailsWith711) {
  const int closed = testing::ClosedPort();
  RawHttpServer server([&](const RawRequest&) {
    return RawReply{RawHttpServer::Answer(
        "302 Found", {"Location: http://127.0.0.1:" + std::to_string(closed) + "/"}, "")};
  });
  WebResponse response;
  EXPECT_EQ(WebFetch(server.Origin() + "/", response), "");
  EXPECT_EQ(response.statusText, Message(FetchFailure::kSend));
}

// 500 of the promised 1000 bytes arrive before the close; they are returned and kept, and
// bodyComplete is false.
TEST(WebFetch, BodyCutShortKeepsWhatArrived) {
  RawHttpServer server([](const RawRequest&) {
    return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(500, 'b'),
                    true};
  });
  WebResponse response;
  EXPECT_EQ(WebFetch(server.Origin() + "/cut", response), std::string(500, 'b'));
  EXPECT_EQ(response.statusText, "200 OK");
  EXPECT_EQ(response.responseBytes.size(), 500u);
  EXPECT_FALSE(response.bodyComplete);
}

// responseBytes holds all 12 bytes, while the returned text stops at the NUL, after "before".
TEST(WebFetch, BodyWithNulBytesIsWholeInBytesAndCutInText) {
  const std::string body("before\0after", 12);
  RawHttpServer server([&](const RawRequest&) { return Ok(body); });
  WebResponse response;
  EXPECT_EQ(WebFetch(server.Origin() + "/nul", response), "before");
  EXPECT_EQ(response.responseBytes, Bytes(body.begin(), body.end()));
}

// Chunks of 3 and 2 bytes are joined, and the trailer after the last chunk is not added to
// responseHeaders.
TEST(WebFetch, ChunkedBodyIsJoined) {
  RawHttpServer server([](const RawRequest&) {
    return RawReply{
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n"
        "X-Trailer: t\r\n\r\n"};
  });
  WebResponse response;
  EXPECT_EQ(WebFetch(server.Origin() + "/chunked", response), "abcde");
  EXPECT_THAT(response.responseHeaders, ::testing::Not(HasSubstr("X-Trailer")));
  EXPECT_TRUE(response.bodyComplete);
}

// The 100 Continue head is skipped: the status text and headers come from the 201 answer that
// follows.
TEST(WebFetch, InterimContinueAnswerIsNotTheResponse) {
  RawHttpServer server([](const RawRequest&) {
    return RawReply{"HTTP/1.1 100 Continue\r\n\r\n" +
                    RawHttpServer::Answer("201 Created", {}, "made")};
  });
  WebResponse response;
  EXPECT_EQ(WebFetch(server.Origin() + "/", response), "made");
  EXPECT_EQ(response.statusText, "201 Created");
  EXPECT_THAT(response.responseHeaders, StartsWith("HTTP/1.1 201 Created\r\n"));
}

}  // namespace
}  // namespace quellora
