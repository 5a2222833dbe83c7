/*
 * Checks BodyLimit, which watches the header lines and body byte counts of a transfer against a
 * byte ceiling, and ParseContentLength. OnHeaderLine refuses a Content-Length above the limit only
 * when that answer's body will be read. No check is made when the request expects no body, or for
 * a 204, an interim 1xx, or a 3xx with Location that will be followed. OnBody adds each chunk to
 * the current answer's count and refuses once the sum passes the limit. A new status line restarts
 * the count and replaces the announced length.
 */
#include "http/body_limit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellora {
namespace {

// Heads are judged against 1000 bytes: a length of 1000 passes and 1001 is refused.
constexpr std::int64_t kLimit = 1000;

// Feeds a head line by line (each with its "\r\n", as libcurl hands them over); false as soon as
// one line is refused.
bool FeedHead(BodyLimit& limit, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (!limit.OnHeaderLine(line + "\r\n")) return false;
  }
  return true;
}

// name becomes the test's name. expectBody false stands for a request whose answer has no body.
// followsRedirects says whether a 3xx with Location will be followed. accepted is whether the
// whole head passes.
struct HeadCase {
  const char* name;
  std::vector<std::string> head;
  bool expectBody;
  bool followsRedirects;
  bool accepted;
};

class BodyLimitHeadTest : public ::testing::TestWithParam<HeadCase> {};

// Exceeded() is true exactly when a line of the head was refused.
TEST_P(BodyLimitHeadTest, RefusesAnAnnouncedBodyAboveTheLimitOnlyWhenItWillArrive) {
  BodyLimit limit(kLimit, GetParam().expectBody, GetParam().followsRedirects);
  EXPECT_EQ(FeedHead(limit, GetParam().head), GetParam().accepted);
  EXPECT_EQ(limit.Exceeded(), !GetParam().accepted);
}

// Some rows need a note. "5000x" is not a plain number, so it counts as no length and passes. A
// 302 without Location is itself the final answer, so its length counts. A blank line after a
// chunked head ends the head, and the Content-Length after it is a trailer, never checked as part
// of a head.
INSTANTIATE_TEST_SUITE_P(
    Heads, BodyLimitHeadTest,
    ::testing::Values(
        HeadCase{
            "ExactlyTheLimit", {"HTTP/1.1 200 OK", "Content-Length: 1000", ""}, true, true, true},
        HeadCase{
            "OneByteMore", {"HTTP/1.1 200 OK", "content-length:  1001 ", ""}, true, true, false},
        HeadCase{"NoLength", {"HTTP/1.1 200 OK", ""}, true, true, true},
        HeadCase{
            "NoPlainNumber", {"HTTP/1.1 200 OK", "Content-Length: 5000x", ""}, true, true, true},
        HeadCase{"AnErrorPageCounts",
                 {"HTTP/1.1 404 Not Found", "Content-Length: 5000", ""},
                 true,
                 true,
                 false},
        HeadCase{"AHeadRequestGetsNoBody",
                 {"HTTP/1.1 200 OK", "Content-Length: 5000", ""},
                 false,
                 true,
                 true},
        HeadCase{"NoContentAnswer",
                 {"HTTP/1.1 204 No Content", "Content-Length: 5000", ""},
                 true,
                 true,
                 true},
        HeadCase{"InterimAnswerThenTooLarge",
                 {"HTTP/1.1 100 Continue", "", "HTTP/1.1 200 OK", "Content-Length: 5000", ""},
                 true,
                 true,
                 false},
        HeadCase{"FollowedRedirectsBodyIsNeverRead",
                 {"HTTP/1.1 302 Found", "Location: /next", "Content-Length: 5000", ""},
                 true,
                 true,
                 true},
        HeadCase{"UnfollowedRedirectIsTheAnswer",
                 {"HTTP/1.1 302 Found", "Location: /next", "Content-Length: 5000", ""},
                 true,
                 false,
                 false},
        HeadCase{"RedirectWithoutLocationIsTheAnswer",
                 {"HTTP/1.1 302 Found", "Content-Length: 5000", ""},
                 true,
                 true,
                 false},
        HeadCase{"RedirectThenTooLarge",
                 {"HTTP/1.1 301 Moved", "Location: /b", "Content-Length: 5000", "",
                  "HTTP/1.1 200 OK", "Content-Length: 1001", ""},
                 true,
                 true,
                 false},
        HeadCase{"TrailersAreNoHead",
                 {"HTTP/1.1 200 OK", "Transfer-Encoding: chunked", "", "Content-Length: 5000", ""},
                 true,
                 true,
                 true}),
    [](const ::testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

// The limit is inclusive: 600 + 400 reaches 1000 and passes, and one more byte makes 1001 and
// fails.
TEST(BodyLimit, ABodyMayReachTheLimitButNotPassIt) {
  BodyLimit limit(kLimit, true, true);
  ASSERT_TRUE(FeedHead(limit, {"HTTP/1.1 200 OK", ""}));
  EXPECT_TRUE(limit.OnBody(600));
  EXPECT_TRUE(limit.OnBody(400));
  EXPECT_FALSE(limit.Exceeded());
  EXPECT_FALSE(limit.OnBody(1));
  EXPECT_TRUE(limit.Exceeded());
}

// The first answer's 900 bytes are dropped when the second head arrives, so another 900 stays
// under 1000 and never makes 1800.
TEST(BodyLimit, EachAnswerCountsFromZero) {
  BodyLimit limit(kLimit, true, true);
  ASSERT_TRUE(FeedHead(limit, {"HTTP/1.1 200 OK", ""}));
  EXPECT_TRUE(limit.OnBody(900));
  ASSERT_TRUE(FeedHead(limit, {"HTTP/1.1 200 OK", "Content-Length: 900", ""}));
  EXPECT_EQ(limit.AnnouncedLength(), 900);
  EXPECT_TRUE(limit.OnBody(900));
  EXPECT_FALSE(limit.Exceeded());
}

// Only digits, with whitespace around them, are taken. 999999999999999999 passes, but
// 1000000000000000000, a sign, an inner space and empty text all give -1.
TEST(BodyLimit, ParseContentLengthTakesPlainNumbersOnly) {
  EXPECT_EQ(ParseContentLength(" 42\t"), 42);
  EXPECT_EQ(ParseContentLength("0"), 0);
  EXPECT_EQ(ParseContentLength("999999999999999999"), 999999999999999999);
  EXPECT_EQ(ParseContentLength("1000000000000000000"), -1);
  EXPECT_EQ(ParseContentLength(""), -1);
  EXPECT_EQ(ParseContentLength("-1"), -1);
  EXPECT_EQ(ParseContentLength("4 2"), -1);
}

}  // namespace
}  // namespace quellora
