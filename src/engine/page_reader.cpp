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
  std::optional<Outcome> last;
  read.outcome = RunWithRetries(policy_, gate_, AddressHost(address), [&](int) {
    PageRead answer = source_.Page(address);
    if (answer.ok()) read.body = std::move(answer.body);
    last = answer.outcome;
    return std::move(answer.outcome);
  });
  if (read.ok()) return read;
  std::string& reason = read.outcome.reason;
  if (reason.empty()) reason = "no answer";
  // A try's own reason says where it failed (the proxy); else the server is named.
  const std::string server = AddressHostAndPort(address);
  if (last && NoServerAnswered(last->kind) && last->reason.empty() && !server.empty()) {
    reason = "cannot reach " + server + ": " + reason;
  }
  return read;
}

}  // namespace quellora
