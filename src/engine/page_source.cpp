/*
 * Fetches one page and turns the answer into a PageRead: a body only for a 2xx status, a failure
 * otherwise, and an interrupted failure without any request once the run is being stopped.
 */
#include "engine/page_source.h"

#include <string>
#include <utility>

#include "http/web_fetch.h"
#include "runtime/interrupt.h"

namespace quellora {

PageRead FetchPage(std::string_view address) {
  PageRead answer;
  if (Interrupted()) {  // no new request once the run is being stopped
    answer.outcome = Outcome::Failure(FailureKind::kInterrupted);
    return answer;
  }
  WebResponse response;
  Text body = WebFetch(address, response);
  answer.outcome = std::move(response.outcome);
  Outcome& outcome = answer.outcome;
  if (outcome.failed()) return answer;
  // Status 0 without a failure means no HTTP answer arrived.
  if (outcome.status == 0) {
    outcome.Fail(FailureKind::kOther, "no answer");
  } else if (outcome.status < 200 || outcome.status > 299) {
    outcome.Fail(FailureKind::kHttpStatus, std::string());
  } else {
    answer.body = std::move(body);
  }
  return answer;
}

}  // namespace quellora
