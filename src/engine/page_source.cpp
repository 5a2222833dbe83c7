#include "engine/page_source.h"

#include <algorithm>
#include <string>
#include <utility>

#include "http/answer_head.h"
#include "http/web_fetch.h"
#include "runtime/interrupt.h"

namespace quellora {
namespace {

PageFetcher& InstalledFetcher() {
  static PageFetcher fetcher;
  return fetcher;
}

}  // namespace

Text FetchPage(std::string_view address) {
  if (Interrupted()) return Text();  // no new request once the run is being stopped
  const PageFetcher& fetcher = InstalledFetcher();
  if (fetcher) return fetcher(address);
  return WebFetch(address);
}

DescriptionAnswer FetchDescription(std::string_view address) {
  DescriptionAnswer answer;
  if (Interrupted()) {
    answer.failure = FailedTry::Of(FailureKind::kInterrupted);
    return answer;
  }
  if (const PageFetcher& fetcher = InstalledFetcher()) {
    answer.body = fetcher(address);
    if (answer.body.empty()) answer.failure = FailedTry::Of(FailureKind::kOther, "no answer");
    return answer;
  }
  WebResponse response;
  Text body = WebFetch(address, response);
  if (response.transferFailure) {
    answer.failure = FailedTry::Of(*response.transferFailure);
    return answer;
  }
  AnswerHead head;
  std::string_view lines = response.responseHeaders;
  while (!lines.empty()) {
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    head.OnHeaderLine(lines.substr(0, end));
    lines.remove_prefix(std::min(end + 1, lines.size()));
  }
  if (head.status == 0) {
    answer.failure = FailedTry::Of(FailureKind::kOther, "no answer");
  } else if (head.status < 200 || head.status > 299) {
    answer.failure = FailedTry::Http(head.status, head.retryAfter);
  } else {
    answer.body = std::move(body);
  }
  return answer;
}

void SetPageFetcher(PageFetcher fetcher) {
  InstalledFetcher() = std::move(fetcher);
}

}  // namespace quellora
