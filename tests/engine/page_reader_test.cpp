// Pages read with retries: the failure says why, with its tries, and names the server when none
// answered.
#include "engine/page_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellora {
namespace {

// Answers each try with the next of its scripted answers; the last one repeats.
class ScriptedPages : public PageSource {
 public:
  // The answers must not be empty: the last index is size minus one.
  explicit ScriptedPages(std::vector<PageRead> answers) : answers_(std::move(answers)) {}
  PageRead Page(std::string_view) override {
    // Traced with three answers: tries 0, 1 and 2 read indexes 0, 1 and 2. With one answer, every
    // try gets index 0. The post-increment also counts this try.
    const std::size_t at = std::min(tries_++, answers_.size() - 1);
    return answers_[at];
  }
  // PageReader must only call Page, so a call here fails the test.
  PageRead Description(std::string_view) override {
    ADD_FAILURE() << "a page reader asked for a description";
    return {};
  }
  std::size_t tries() const { return tries_; }

 private:
  std::vector<PageRead> answers_;
  std::size_t tries_ = 0;
};

PageRead Arrived(const std::string& body) {
  return {body, Outcome::Done()};
}
// A failed read carries an empty body.
PageRead FailedWith(Outcome failure) {
  return {Text(), std::move(failure)};
}

// failure is the expected reason, empty when the read succeeds, and status is what FailedStatus
// should give, 0 for failures that are not HTTP statuses.
struct ReadCase {
  const char* name;
  std::vector<PageRead> answers;
  std::string body;
  std::string failure;
  long status;
  std::size_t tries;
};

class PageReaderTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PageReaderTable, ReadsWithRetriesAndSaysWhy) {
  const ReadCase& c = GetParam();
  ScriptedPages pages(c.answers);
  // retries 2 allows up to three tries in all, and a retryWait of 0 keeps the retries quick.
  PageReader reader(pages, RetrySettings{.retries = 2, .retryWait = 0});
  // The host and port of this address are what the "cannot reach" reason names when no server
  // answered.
  const PageRead read = reader.Read("http://127.0.0.1:8730/search/a");
  EXPECT_EQ(read.body, c.body) << c.name;
  EXPECT_EQ(read.outcome.reason, c.failure) << c.name;
  EXPECT_EQ(read.ok(), c.failure.empty()) << c.name;
  EXPECT_EQ(read.outcome.FailedStatus(), c.status) << c.name;
  EXPECT_EQ(pages.tries(), c.tries) << c.name;
}

// Transient failures such as 503, reset and refused are tried up to three times, and the reason
// ends with the count of tries. A 404 stops after one try and gives no count. In the last case a
// too-large body stops the retries at the second try, and its reason wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageReaderTable,
    ::testing::Values(
        ReadCase{"arrives at once", {Arrived("page")}, "page", "", 0, 1},
        ReadCase{"arrives on the last try",
                 {FailedWith(Outcome::HttpFailure(503)),
                  FailedWith(Outcome::Failure(FailureKind::kReset)), Arrived("page")},
                 "page",
                 "",
                 0,
                 3},
        ReadCase{"503 every time",
                 {FailedWith(Outcome::HttpFailure(503))},
                 "",
                 "HTTP 503, 3 tries",
                 503,
                 3},
        ReadCase{
            "404 is not retried", {FailedWith(Outcome::HttpFailure(404))}, "", "HTTP 404", 404, 1},
        ReadCase{"nobody listens",
                 {FailedWith(Outcome::Failure(FailureKind::kRefused))},
                 "",
                 "cannot reach 127.0.0.1:8730: connection refused, 3 tries",
                 0,
                 3},
        ReadCase{"cut short, then too large",
                 {FailedWith(Outcome::Failure(FailureKind::kCutShort)),
                  FailedWith(Outcome::Failure(FailureKind::kTooLarge))},
                 "",
                 "body too large, 2 tries",
                 0,
                 2}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
      // Index-based names are used because the case names hold spaces, which gtest test names
      // cannot.
      return "Case" + std::to_string(info.index);
    });

}  // namespace
}  // namespace quellora
