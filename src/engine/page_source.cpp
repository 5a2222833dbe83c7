#include "engine/page_source.h"

#include <string>
#include <utility>

#include "http/web_fetch.h"
#include "runtime/interrupt.h"

namespace quellora {

PageAnswer FetchPage(std::string_view address) {
  PageAnswer answer;
  if (Interrupted()) {  // no new request once the run is being stopped
    answer.failure = FailedTry::Of(FailureKind::kInterrupted);
    return answer;
  }
  WebResponse response;
  Text body = WebFetch(address, response);
  if (response.transferFailure) {
    answer.failure = FailedTry::Of(*response.transferFailure, response.transferReason);
    return answer;
  }
  if (response.status == 0) {
    answer.failure = FailedTry::Of(FailureKind::kOther, "no answer");
  } else if (response.status < 200 || response.status > 299) {
    answer.failure = FailedTry::Http(response.status, response.retryAfter);
  } else {
    answer.body = std::move(body);
  }
  return answer;
}

}  // namespace quellora
