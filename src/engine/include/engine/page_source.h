// Pages and track descriptions over HTTP: WebFetch with every default. The engine reaches them
// through a PageSource (engine/sources.h), so tests can feed it pages of their own.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "http/retry_policy.h"
#include "runtime/text.h"

namespace quellora {

/// A routine that fetches one address and returns the decoded body (empty on failure).
using PageFetcher = std::function<Text(std::string_view address)>;

/// Fetches address with WebFetch (every default): the decoded body, empty on failure. Once
/// Interrupted() nothing is fetched: the empty text.
Text FetchPage(std::string_view address);

/// A track description as one try of the retry loop sees it.
struct DescriptionAnswer {
  /// The decoded body of a 2xx answer that arrived whole; empty otherwise.
  Text body;
  /// What failed; std::nullopt when body is the answer.
  std::optional<FailedTry> failure;
};

/// Fetches a track description once with WebFetch and says how it went: a transport failure, a
/// body cut short or a status other than 2xx (with its Retry-After) is a failed try.
DescriptionAnswer FetchDescription(std::string_view address);

}  // namespace quellora
