// One try at a page over HTTP (FetchPage): the answer becomes a page read whose outcome says
// what the retry policy needs, and whose body is there only when the page arrived whole.
#include "engine/page_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/raw_http_server.h"

namespace quellora {
namespace {

using testing::RawHttpServer;
using testing::RawReply;
using testing::RawRequest;

struct TryCase {
  const char* name;
  std::string reply;  // the raw bytes the server sends before it closes the connection
  Outcome::State state;
  FailureKind kind;  // when failed
  std::string reason;
  long status;
  long failedStatus;
  std::string retryAfter;
  std::string body;
};

class FetchPageTable : public ::testing::TestWithParam<TryCase> {};

TEST_P(FetchPageTable, TurnsTheAnswerIntoAPageRead) {
  const TryCase& c = GetParam();
  RawHttpServer server([&](const RawRequest&) { return RawReply{c.reply, true}; });
  const PageRead read = FetchPage(server.Origin() + "/page");
  EXPECT_EQ(read.outcome.state, c.state);
  if (read.outcome.failed()) {
    EXPECT_EQ(read.outcome.kind, c.kind);
  }
  EXPECT_EQ(read.outcome.Reason(), c.reason);
  EXPECT_EQ(read.outcome.status, c.status);
  EXPECT_EQ(read.outcome.FailedStatus(), c.failedStatus);
  EXPECT_EQ(read.outcome.retryAfter, c.retryAfter);
  EXPECT_EQ(read.body, c.body);
  EXPECT_EQ(read.ok(), c.state == Outcome::State::kDone);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FetchPageTable,
    ::testing::Values(
        TryCase{"arrives", RawHttpServer::Answer("200 OK", {}, "page"), Outcome::State::kDone,
                FailureKind::kOther, "", 200, 0, "", "page"},
        TryCase{"busy", RawHttpServer::Answer("503 Service Unavailable", {"Retry-After: 7"}, "x"),
                Outcome::State::kTransient, FailureKind::kHttpStatus, "HTTP 503", 503, 503, "7",
                ""},
        TryCase{"missing", RawHttpServer::Answer("404 Not Found", {}, "none"),
                Outcome::State::kPermanent, FailureKind::kHttpStatus, "HTTP 404", 404, 404, "", ""},
        // The status of an answer whose body broke off is no failed status.
        TryCase{"cut short", "HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\n0123456789",
                Outcome::State::kTransient, FailureKind::kCutShort, "body cut short", 404, 0, "",
                ""},
        TryCase{"no answer", "", Outcome::State::kTransient, FailureKind::kReset,
                "connection reset", 0, 0, "", ""}),
    [](const ::testing::TestParamInfo<TryCase>& info) {
      return "Case" + std::to_string(info.index);
    });

TEST(FetchPage, AnAddressNoRequestCanGoToHasNoAnswer) {
  const PageRead read = FetchPage("ftp://127.0.0.1/page");
  EXPECT_EQ(read.outcome.state, Outcome::State::kPermanent);
  EXPECT_EQ(read.outcome.kind, FailureKind::kOther);
  EXPECT_EQ(read.outcome.reason, "no answer");
  EXPECT_EQ(read.outcome.status, 0);
  EXPECT_FALSE(read.ok());
}

}  // namespace
}  // namespace quellora
