// The transfer core's one classification of a failed transfer, and the head reader's lines.
#include "http/transfer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quellora {
namespace {

// One row: the facts gathered about a finished transfer, and the failure kind ClassifyTransfer
// must give for them, or nullopt for success.
struct ClassifyCase {
  TransferFacts facts;
  std::optional<FailureKind> kind;
};

class ClassifyTable : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTable, TheFirstMatchingFactDecides) {
  EXPECT_EQ(ClassifyTransfer(GetParam().facts), GetParam().kind);
}

// A default TransferFacts with only the libcurl code set. With CURLE_OK it counts as a whole,
// successful transfer, so every other fact comes from the helpers below.
TransferFacts Facts(CURLcode code) {
  TransferFacts facts;
  facts.code = code;
  return facts;
}

// Takes a pointer to a bool member, so one helper can raise any flag. Calls nest to combine facts,
// as in With(With(f, &TransferFacts::tooLarge), &TransferFacts::sinkFailed).
TransferFacts With(TransferFacts facts, bool TransferFacts::*flag) {
  facts.*flag = true;
  return facts;
}

TransferFacts Status(TransferFacts facts, long status) {
  facts.failedStatus = status;
  return facts;
}

// whole = false marks a body that ended before its full length.
TransferFacts Short(TransferFacts facts) {
  facts.whole = false;
  return facts;
}

// The order tested here runs: interrupted, then a failed status, then sinkFailed before tooLarge,
// then stalled, then the libcurl code. A receive error counts as cut short rather than a reset
// once cutAfterHead is set. An OK code is still a failure when the body is not whole, and codes
// such as an SSL error fall to kOther.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyTable,
    ::testing::Values(ClassifyCase{Facts(CURLE_OK), std::nullopt},
                      ClassifyCase{Short(Facts(CURLE_OK)), FailureKind::kCutShort},
                      ClassifyCase{Status(Facts(CURLE_OK), 404), FailureKind::kHttpStatus},
                      // An interrupt comes before everything, a status before what the body did.
                      ClassifyCase{With(Status(Facts(CURLE_ABORTED_BY_CALLBACK), 503),
                                        &TransferFacts::interrupted),
                                   FailureKind::kInterrupted},
                      ClassifyCase{
                          Status(With(Facts(CURLE_WRITE_ERROR), &TransferFacts::tooLarge), 503),
                          FailureKind::kHttpStatus},
                      ClassifyCase{With(With(Facts(CURLE_WRITE_ERROR), &TransferFacts::tooLarge),
                                        &TransferFacts::sinkFailed),
                                   FailureKind::kFileSystem},
                      ClassifyCase{With(Facts(CURLE_WRITE_ERROR), &TransferFacts::tooLarge),
                                   FailureKind::kTooLarge},
                      ClassifyCase{With(Facts(CURLE_ABORTED_BY_CALLBACK), &TransferFacts::stalled),
                                   FailureKind::kStalled},
                      ClassifyCase{Facts(CURLE_PARTIAL_FILE), FailureKind::kCutShort},
                      ClassifyCase{Facts(CURLE_RECV_ERROR), FailureKind::kReset},
                      ClassifyCase{With(Facts(CURLE_RECV_ERROR), &TransferFacts::cutAfterHead),
                                   FailureKind::kCutShort},
                      ClassifyCase{Facts(CURLE_COULDNT_CONNECT), FailureKind::kRefused},
                      ClassifyCase{Facts(CURLE_COULDNT_RESOLVE_HOST), FailureKind::kNoHost},
                      ClassifyCase{Facts(CURLE_SSL_CONNECT_ERROR), FailureKind::kOther}));

// A redirect that cannot be followed comes before its 3xx status; an answer that is not audio
// comes after the status and before what the refusal did to libcurl; an empty answer is the
// last thing looked at.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClassifyTable,
    ::testing::Values(
        ClassifyCase{Status(Facts(CURLE_TOO_MANY_REDIRECTS), 302), FailureKind::kTooManyHops},
        ClassifyCase{Facts(CURLE_TOO_MANY_REDIRECTS), FailureKind::kTooManyHops},
        ClassifyCase{
            With(Status(Facts(CURLE_TOO_MANY_REDIRECTS), 302), &TransferFacts::interrupted),
            FailureKind::kInterrupted},
        ClassifyCase{
            With(Status(Facts(CURLE_UNSUPPORTED_PROTOCOL), 302), &TransferFacts::followingRedirect),
            FailureKind::kBadRedirect},
        ClassifyCase{
            With(Status(Facts(CURLE_URL_MALFORMAT), 301), &TransferFacts::followingRedirect),
            FailureKind::kBadRedirect},
        // Not following a redirect: libcurl's own words, not the redirect's.
        ClassifyCase{Facts(CURLE_UNSUPPORTED_PROTOCOL), FailureKind::kOther},
        ClassifyCase{With(Facts(CURLE_RECV_ERROR), &TransferFacts::followingRedirect),
                     FailureKind::kReset},
        ClassifyCase{With(Facts(CURLE_WRITE_ERROR), &TransferFacts::notAudio),
                     FailureKind::kNotAudio},
        ClassifyCase{Status(With(Facts(CURLE_WRITE_ERROR), &TransferFacts::notAudio), 404),
                     FailureKind::kHttpStatus},
        ClassifyCase{With(With(Facts(CURLE_ABORTED_BY_CALLBACK), &TransferFacts::notAudio),
                          &TransferFacts::interrupted),
                     FailureKind::kInterrupted},
        ClassifyCase{With(Facts(CURLE_OK), &TransferFacts::empty), FailureKind::kEmptyAnswer},
        ClassifyCase{Short(With(Facts(CURLE_OK), &TransferFacts::empty)), FailureKind::kCutShort},
        ClassifyCase{With(Facts(CURLE_PARTIAL_FILE), &TransferFacts::empty),
                     FailureKind::kCutShort},
        ClassifyCase{Status(With(Facts(CURLE_OK), &TransferFacts::empty), 503),
                     FailureKind::kHttpStatus}));

// A status line starts a new head: it clears complete and replaces block. The blank line ends the
// head and sets complete, and later lines such as trailers still report kLine but are not added.
// So block, status and retryAfter describe the last answer, the 503, with the line end stripped
// from Retry-After's value.
TEST(AnswerHead, KeepsTheLinesOfTheLastHeadWithoutTrailers) {
  AnswerHead head;
  EXPECT_EQ(head.OnHeaderLine("HTTP/1.1 302 Found\r\n"), AnswerHead::Step::kAnswerStarted);
  EXPECT_EQ(head.OnHeaderLine("Location: /b\r\n"), AnswerHead::Step::kLine);
  EXPECT_EQ(head.OnHeaderLine("\r\n"), AnswerHead::Step::kHeadEnded);
  EXPECT_TRUE(head.complete);
  EXPECT_EQ(head.OnHeaderLine("HTTP/1.1 503 Busy\r\n"), AnswerHead::Step::kAnswerStarted);
  EXPECT_FALSE(head.complete);
  head.OnHeaderLine("Retry-After: 7\r\n");
  EXPECT_EQ(head.OnHeaderLine("\r\n"), AnswerHead::Step::kHeadEnded);
  EXPECT_EQ(head.OnHeaderLine("X-Trailer: 1\r\n"), AnswerHead::Step::kLine);
  EXPECT_EQ(head.block, "HTTP/1.1 503 Busy\r\nRetry-After: 7\r\n\r\n");
  EXPECT_EQ(head.status, 503);
  EXPECT_EQ(head.retryAfter, "7");
}

}  // namespace
}  // namespace quellora
