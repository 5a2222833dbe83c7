// Pages and track descriptions over HTTP: WebFetch with every default. The engine reaches them
// through a PageSource (engine/sources.h), so tests can feed it pages of their own.
#pragma once

#include <optional>
#include <string_view>

#include "http/retry_policy.h"
#include "runtime/text.h"

namespace quellora {

/// A page or track description as one try of the retry loop sees it.
struct PageAnswer {
  /// The decoded body of a 2xx answer that arrived whole; empty otherwise.
  Text body;
  /// What failed; std::nullopt when body is the answer.
  std::optional<FailedTry> failure;
};

/// Fetches a page or track description once with WebFetch (every default) and says how it went:
/// a transport failure, a body cut short or a status other than 2xx (with its Retry-After) is a
/// failed try. Once Interrupted() nothing is fetched: the try fails with kInterrupted.
PageAnswer FetchPage(std::string_view address);

}  // namespace quellora
