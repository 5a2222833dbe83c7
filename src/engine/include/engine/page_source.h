// Where the workflow's pages and track descriptions come from: WebFetch with every default.
// Tests put a fetcher of their own in its place to feed fixed pages to the parsing.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "http/retry_policy.h"
#include "runtime/text.h"

namespace quellora {

/// A routine that fetches one address and returns the decoded body (empty on failure).
using PageFetcher = std::function<Text(std::string_view address)>;

/// Fetches address with the installed fetcher, WebFetch (every default) unless replaced. Once
/// Interrupted() nothing is fetched: the empty text.
Text FetchPage(std::string_view address);

/// A track description as one try of the retry loop sees it.
struct DescriptionAnswer {
  /// The decoded body of a 2xx answer that arrived whole; empty otherwise.
  Text body;
  /// What failed; std::nullopt when body is the answer.
  std::optional<FailedTry> failure;
};

/// Fetches a track description once with the installed fetcher (WebFetch unless replaced) and
/// says how it went: a transport failure, a body cut short or a status other than 2xx (with its
/// Retry-After) is a failed try. A replaced fetcher's empty answer counts as no answer.
DescriptionAnswer FetchDescription(std::string_view address);

/// Replaces the fetcher for every later FetchPage; an empty fetcher restores WebFetch.
void SetPageFetcher(PageFetcher fetcher);

}  // namespace quellora
