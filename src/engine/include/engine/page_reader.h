// The pages of the dialogue (the search, the album page, the pages of its track list), each read
// with retries the way a track description is: a page that cannot be had says why, so a failed
// search is told apart from an empty one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/sources.h"
#include "http/host_gate.h"
#include "http/retry_policy.h"
#include "runtime/text.h"

namespace quellora {

/// A page as the album core reads it: the decoded body, or why it could not be had.
struct PageRead {
  Text body;
  /// Empty when body is the page; else a short ASCII reason with its tries ("HTTP 503, 4 tries",
  /// "cannot reach 127.0.0.1:8730: connection refused", "cannot reach the proxy 127.0.0.1:3128:
  /// connection refused").
  std::string failure;
  /// The HTTP status of the last failed try; 0 when it failed without an answer, or did not fail.
  long status = 0;

  bool ok() const noexcept { return failure.empty(); }
};

/// A routine that reads the page at address.
using PageFetcher = std::function<PageRead(std::string_view address)>;

/// Reads pages from a PageSource, each retried under one policy and host gate.
class PageReader {
 public:
  /// source is not owned.
  PageReader(PageSource& source, RetrySettings retries);

  /// The page at address, tried until it arrives or the policy gives up; an interrupt ends the
  /// tries with the reason "interrupted".
  PageRead Read(std::string_view address);

 private:
  PageSource& source_;
  RetryPolicy policy_;
  HostGate gate_;
};

}  // namespace quellora
