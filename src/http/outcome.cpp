/*
 * Classifies transfer failures for retrying and gives each one a reason text. StateOf maps a
 * failure kind plus an HTTP status to interrupted, transient or permanent through IsTransient, and
 * Failure, HttpFailure and Fail all set state that way, so state always follows kind. Reason falls
 * back to DefaultReason when no reason was given, and GivenUp copies an outcome with the try count
 * added to its reason.
 */
#include "http/outcome.h"

#include <utility>

namespace quellora {

// Status matters only for kHttpStatus: 503 is transient and 404 is permanent.
bool IsTransient(FailureKind kind, long status) noexcept {
  switch (kind) {
    case FailureKind::kRefused:
    case FailureKind::kReset:
    case FailureKind::kTimedOut:
    case FailureKind::kStalled:
    case FailureKind::kCutShort:
    case FailureKind::kEmptyAnswer:
      return true;
    case FailureKind::kHttpStatus:
      return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 ||
             status == 504;
    case FailureKind::kNoHost:
    case FailureKind::kNotJson:
    case FailureKind::kNotAudio:
    case FailureKind::kBadRedirect:
    case FailureKind::kTooManyHops:
    case FailureKind::kFileSystem:
    case FailureKind::kTooLarge:
    case FailureKind::kInterrupted:
    case FailureKind::kOther:
      return false;
  }
  // Reached only for a value outside the enumerators, which counts as permanent.
  return false;
}

std::string DefaultReason(FailureKind kind, long status) {
  switch (kind) {
    case FailureKind::kRefused:
      return "connection refused";
    case FailureKind::kReset:
      return "connection reset";
    case FailureKind::kTimedOut:
      return "timed out";
    case FailureKind::kStalled:
      return "transfer stalled";
    case FailureKind::kCutShort:
      return "body cut short";
    case FailureKind::kEmptyAnswer:
      return "empty answer";
    case FailureKind::kHttpStatus:
      return "HTTP " + std::to_string(status);
    case FailureKind::kNoHost:
      return "host not found";
    case FailureKind::kNotJson:
      return "track description is not JSON";
    case FailureKind::kNotAudio:
      return "not audio";
    case FailureKind::kBadRedirect:
      return "redirect to an unsupported address";
    case FailureKind::kTooManyHops:
      return "too many redirects";
    case FailureKind::kFileSystem:
      return "cannot write file";
    case FailureKind::kTooLarge:
      return "body too large";
    case FailureKind::kInterrupted:
      return "interrupted";
    case FailureKind::kOther:
      break;
  }
  // kOther, and any value outside the enumerators, share this generic text.
  return "download failed";
}

std::string WithTries(std::string reason, int tries) {
  // A single try adds nothing; "timed out" with 3 tries becomes "timed out, 3 tries".
  if (tries > 1) reason += ", " + std::to_string(tries) + " tries";
  return reason;
}

Outcome::State Outcome::StateOf(FailureKind kind, long status) noexcept {
  // An interrupt gets its own state, neither transient nor permanent, whatever IsTransient says.
  if (kind == FailureKind::kInterrupted) return State::kInterrupted;
  return IsTransient(kind, status) ? State::kTransient : State::kPermanent;
}

Outcome Outcome::Failure(FailureKind kind, std::string reason, int tries) {
  Outcome outcome;
  // Status 0 here, so a kHttpStatus failure built this way is always permanent: IsTransient
  // matches no status 0.
  outcome.state = StateOf(kind, 0);
  outcome.kind = kind;
  outcome.reason = std::move(reason);
  outcome.tries = tries;
  return outcome;
}

Outcome Outcome::HttpFailure(long status, std::string retryAfter, std::string reason) {
  Outcome outcome;
  outcome.state = StateOf(FailureKind::kHttpStatus, status);
  outcome.kind = FailureKind::kHttpStatus;
  outcome.reason = std::move(reason);
  outcome.status = status;
  outcome.retryAfter = std::move(retryAfter);
  return outcome;
}

std::string Outcome::Reason() const {
  if (done()) return std::string();
  // A done outcome has no reason; a failure with an empty reason gets its kind's default, e.g.
  // kHttpStatus with status 503 gives "HTTP 503".
  return reason.empty() ? DefaultReason(kind, status) : reason;
}

void Outcome::Fail(FailureKind failure, std::string why) {
  // The state is recomputed from the status already held, which matters only when failure is
  // kHttpStatus; status itself is left as it was.
  state = StateOf(failure, status);
  kind = failure;
  reason = std::move(why);
}

Outcome Outcome::GivenUp(int triesMade) const {
  Outcome outcome = *this;
  // Reason() resolves an empty reason to the default text before the count is appended.
  outcome.reason = WithTries(Reason(), triesMade);
  outcome.tries = triesMade;
  return outcome;
}

}  // namespace quellora
