// The pages of the dialogue (the search, the album page, the pages of its track list), each read
// with retries the way a track description is: a page that cannot be had says why, so a failed
// search is told apart from an empty one.
#pragma once

#include <functional>
#include <string_view>

#include "engine/page_source.h"
#include "engine/sources.h"
#include "http/host_gate.h"
#include "http/retry_policy.h"
#include "runtime/text.h"

namespace quellora {

/// A routine that reads the page at address.
using PageFetcher = std::function<PageRead(std::string_view address)>;

/// Reads pages from a PageSource, each retried under one policy and host gate.
class PageReader {
 public:
  /// source is not owned.
  PageReader(PageSource& source, RetrySettings retries);

  /// The page at address, tried until it arrives or the policy gives up; an interrupt ends the
  /// tries with the reason "interrupted". A failed read's reason has its tries ("HTTP 503, 4
  /// tries"); when no server answered, it names the server ("cannot reach 127.0.0.1:8730:
  /// connection refused") unless the try's own reason names the proxy ("cannot reach the proxy
  /// 127.0.0.1:3128: connection refused").
  PageRead Read(std::string_view address);

 private:
  PageSource& source_;
  RetryPolicy policy_;
  HostGate gate_;
};

}  // namespace quellora
