// Pages and track descriptions over HTTP: WebFetch with every default. The engine reaches them
// through a PageSource (engine/sources.h), so tests can feed it pages of their own.
#pragma once

#include <string_view>

#include "http/outcome.h"
#include "runtime/text.h"

namespace quellora {

/// A page or track description: the decoded body and how the read went. One try (FetchPage)
/// and a read with retries (PageReader) give the same shape.
struct PageRead {
  /// The decoded body of a 2xx answer that arrived whole; empty otherwise.
  Text body;
  /// Done when body is the answer; else what failed (after retries: its reason final, tries
  /// suffix included).
  Outcome outcome;

  bool ok() const noexcept { return outcome.done(); }
};

/// Fetches a page or track description once with WebFetch (every default) and says how it went:
/// a transport failure, a body cut short or a status other than 2xx (with its Retry-After) is a
/// failed try; no answer at all fails with kOther, "no answer". Once Interrupted() nothing is
/// fetched: the try fails with kInterrupted.
PageRead FetchPage(std::string_view address);

}  // namespace quellora
