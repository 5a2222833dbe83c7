#include "engine/page_reader.h"

#include <optional>
#include <utility>

#include "http/address.h"
#include "http/retry_loop.h"

namespace quellora {
namespace {

// Failures in which no answer came from the server: the reason names the server.
bool NoServerAnswered(FailureKind kind) {
  return kind == FailureKind::kRefused || kind == FailureKind::kNoHost ||
         kind == FailureKind::kTimedOut || kind == FailureKind::kReset;
}

}  // namespace

PageReader::PageReader(PageSource& source, RetrySettings retries)
    : source_(source), policy_(retries) {}

PageRead PageReader::Read(std::string_view address) {
  PageRead read;
  std::optional<FailedTry> last;
  const Outcome outcome =
      RunWithRetries(policy_, gate_, AddressHost(address), [&](int) -> std::optional<FailedTry> {
        PageAnswer answer = source_.Page(address);
        last = std::move(answer.failure);
        if (!last) read.body = std::move(answer.body);
        return last;
      });
  if (outcome.saved()) return read;
  read.failure = outcome.reason.empty() ? std::string("no answer") : outcome.reason;
  if (last && last->kind == FailureKind::kHttpStatus) read.status = last->status;
  // A try's own reason says where it failed (the proxy); else the server is named.
  const std::string server = AddressHostAndPort(address);
  if (last && NoServerAnswered(last->kind) && last->reason.empty() && !server.empty()) {
    read.failure = "cannot reach " + server + ": " + read.failure;
  }
  return read;
}

}  // namespace quellora
