// The outcome value: its state follows from the failure's kind and status, its reason from the
// kind when a try gave none, and a given-up failure counts its tries.
#include "http/outcome.h"

#include <gtest/gtest.h>

#include <string>

namespace quellora {
namespace {

using State = Outcome::State;

// One row gives an outcome as made and the state, Reason() text and FailedStatus() it must show;
// failedStatus stays 0 unless the failure is an HTTP status.
struct MadeCase {
  const char* name;
  Outcome made;
  State state;
  std::string reason;  // Reason()
  long failedStatus;
};

class OutcomeMade : public ::testing::TestWithParam<MadeCase> {};

// done() and failed() must be opposites, and a kPermanent row shows only failed(), with neither
// transient() nor interrupted().
TEST_P(OutcomeMade, DerivesStateReasonAndStatus) {
  const MadeCase& c = GetParam();
  EXPECT_EQ(c.made.state, c.state) << c.name;
  EXPECT_EQ(c.made.done(), c.state == State::kDone) << c.name;
  EXPECT_EQ(c.made.failed(), c.state != State::kDone) << c.name;
  EXPECT_EQ(c.made.transient(), c.state == State::kTransient) << c.name;
  EXPECT_EQ(c.made.interrupted(), c.state == State::kInterrupted) << c.name;
  EXPECT_EQ(c.made.Reason(), c.reason) << c.name;
  EXPECT_EQ(c.made.FailedStatus(), c.failedStatus) << c.name;
}

Outcome DoneWithStatus(long status) {
  Outcome done = Outcome::Done();
  done.status = status;
  return done;
}

// Starts from a done outcome that carries a status and then fails it, so the status is there but
// belongs to no HTTP failure.
Outcome CutAfter(long status) {
  Outcome cut = DoneWithStatus(status);
  cut.Fail(FailureKind::kCutShort, "body cut short (10 of 100 bytes)");
  return cut;
}

// A failure made without a reason takes one from its status or kind, as 404 gives "HTTP 404" and
// kRefused "connection refused"; a given reason replaces it. 503 and kRefused are transient, 404
// and kNotAudio permanent, and kCutShort transient after a 200 or a 404.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutcomeMade,
    ::testing::Values(
        MadeCase{"done", Outcome::Done(), State::kDone, "", 0},
        MadeCase{"done with a 200", DoneWithStatus(200), State::kDone, "", 0},
        MadeCase{"503", Outcome::HttpFailure(503, "5"), State::kTransient, "HTTP 503", 503},
        MadeCase{"404", Outcome::HttpFailure(404), State::kPermanent, "HTTP 404", 404},
        MadeCase{"404 with its own reason", Outcome::HttpFailure(404, "", "gone"),
                 State::kPermanent, "gone", 404},
        MadeCase{"refused", Outcome::Failure(FailureKind::kRefused), State::kTransient,
                 "connection refused", 0},
        MadeCase{"not audio", Outcome::Failure(FailureKind::kNotAudio, "not audio: text/html"),
                 State::kPermanent, "not audio: text/html", 0},
        MadeCase{"interrupted", Outcome::Failure(FailureKind::kInterrupted), State::kInterrupted,
                 "interrupted", 0},
        MadeCase{"cut after a 200", CutAfter(200), State::kTransient,
                 "body cut short (10 of 100 bytes)", 0},
        // The status of an answer that failed for another reason is no failed status.
        MadeCase{"cut after a 404", CutAfter(404), State::kTransient,
                 "body cut short (10 of 100 bytes)", 0}),
    [](const ::testing::TestParamInfo<MadeCase>& info) {
      // Rows are named by index because gtest test names may hold only letters, digits and
      // underscores, which the spaced names in MadeCase would break.
      return "Case" + std::to_string(info.index);
    });

TEST(Outcome, FailKeepsTheAnswersFacts) {
  // Done(2) sets tries to 2, which Fail must leave as it is, like status, etag and the byte
  // counts.
  Outcome outcome = Outcome::Done(2);
  outcome.status = 200;
  outcome.etag = "\"v1\"";
  outcome.received = 10;
  outcome.contentLength = 100;
  outcome.Fail(FailureKind::kFileSystem, "no space left on device");
  EXPECT_EQ(outcome.state, State::kPermanent);
  EXPECT_EQ(outcome.kind, FailureKind::kFileSystem);
  EXPECT_EQ(outcome.reason, "no space left on device");
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(outcome.etag, "\"v1\"");
  EXPECT_EQ(outcome.received, 10);
  EXPECT_EQ(outcome.contentLength, 100);
  EXPECT_EQ(outcome.tries, 2);
}

TEST(Outcome, GivenUpCountsItsTriesInTheReason) {
  // One try adds nothing to the reason; four add ", 4 tries", and GivenUp leaves state, status and
  // retryAfter alone.
  const Outcome once = Outcome::HttpFailure(503, "7").GivenUp(1);
  EXPECT_EQ(once.reason, "HTTP 503");
  EXPECT_EQ(once.tries, 1);
  const Outcome four = Outcome::HttpFailure(503, "7").GivenUp(4);
  EXPECT_EQ(four.reason, "HTTP 503, 4 tries");
  EXPECT_EQ(four.tries, 4);
  EXPECT_EQ(four.state, State::kTransient);
  EXPECT_EQ(four.status, 503);
  EXPECT_EQ(four.retryAfter, "7");
  const Outcome own =
      Outcome::Failure(FailureKind::kReset, "cannot reach the proxy p:1").GivenUp(0);
  EXPECT_EQ(own.reason, "cannot reach the proxy p:1");
  EXPECT_EQ(own.tries, 0);
}

}  // namespace
}  // namespace quellora
