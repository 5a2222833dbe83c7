// What became of a transfer: the one result value of the http module, and the error shape of
// every transfer above it. One try (a page, a track description, an audio download), the retry
// loop over many tries, a page read and a whole track all end in an Outcome: done, or failed with
// a FailureKind and a short ASCII reason that is transient (worth another try), permanent or
// an interrupt, together with what the final answer said (status, Retry-After, validators) and
// how many bytes came.
//
// A plain value: copy it, keep it, compare it; no locking needed.
#pragma once

#include <cstdint>
#include <string>

namespace quellora {

/// What went wrong in one try.
enum class FailureKind {
  kRefused,      // transient: the connection was refused or could not be made
  kReset,        // transient: the connection was reset or closed before an answer came
  kTimedOut,     // transient: connecting or the whole transfer took too long
  kStalled,      // transient: the transfer stopped moving
  kCutShort,     // transient: the body ended before its announced length
  kEmptyAnswer,  // transient: a 2xx audio answer without a body
  kHttpStatus,   // an answer whose status is not 2xx: see IsTransient
  kNoHost,       // permanent: the host name could not be resolved
  kNotJson,      // permanent: a track description that is not JSON
  kNotAudio,     // permanent: a 2xx audio answer whose Content-Type names a document (a page)
  kBadRedirect,  // permanent: a redirect to an address that is not http or https
  kTooManyHops,  // permanent: more redirects than the transfer follows (a loop)
  kFileSystem,   // permanent: a file or folder could not be made, written or renamed
  kTooLarge,     // permanent: the body is over the size cap
  kInterrupted,  // the run was interrupted; never retried
  kOther,        // permanent: anything else (bad address, TLS, out of memory, ...)
};

/// True for the kinds marked transient above, and for kHttpStatus with status 408, 429, 500,
/// 502, 503 or 504. Every other status (other 4xx, 501, 505+, a stray 1xx or 3xx) is permanent.
bool IsTransient(FailureKind kind, long status) noexcept;

/// A short ASCII reason for a kind: "HTTP 503", "connection refused", "timed out", ...
std::string DefaultReason(FailureKind kind, long status);

/// reason plus ", N tries" when tries > 1.
std::string WithTries(std::string reason, int tries);

struct Outcome {
  enum class State { kDone, kTransient, kPermanent, kInterrupted };

  /// Done: the file is saved, the page or description arrived whole, the transfer completed.
  /// Otherwise the state follows from kind and status (StateOf).
  State state = State::kPermanent;
  /// What failed; kOther when done.
  FailureKind kind = FailureKind::kOther;
  /// Short ASCII text for the console line, e.g. "HTTP 503, 4 tries"; empty when done. A single
  /// try may leave it empty, meaning DefaultReason(kind, status) (Reason() gives either); the
  /// retry loop's outcome always has it, tries suffix included.
  std::string reason;
  /// The final answer's status code (after redirects); 0 when no answer arrived.
  long status = 0;
  /// The final answer's Retry-After, ETag and Last-Modified values as received; empty when it
  /// had none. The ETag, when strong, names the version of the bytes; else Last-Modified does.
  std::string retryAfter;
  std::string etag;
  std::string lastModified;
  /// Body bytes received (decoded, for a coded body), and the announced Content-Length (of the
  /// coded stream, for a coded body; -1 when none was sent).
  std::int64_t received = 0;
  std::int64_t contentLength = -1;
  /// Tries made, counting the first one (1 when nothing was retried; 0 when an interrupt came
  /// before the first).
  int tries = 1;

  /// kInterrupted for an interrupt, kTransient when IsTransient(kind, status), else kPermanent.
  static State StateOf(FailureKind kind, long status) noexcept;

  static Outcome Done(int tries = 1) {
    Outcome outcome;
    outcome.state = State::kDone;
    outcome.tries = tries;
    return outcome;
  }
  /// A failure of kind (not kHttpStatus), with its own reason when it has one.
  static Outcome Failure(FailureKind kind, std::string reason = {}, int tries = 1);
  /// An answer with a status that is not 2xx, and its Retry-After value when it had one.
  static Outcome HttpFailure(long status, std::string retryAfter = {}, std::string reason = {});

  bool done() const noexcept { return state == State::kDone; }
  bool failed() const noexcept { return state != State::kDone; }
  bool transient() const noexcept { return state == State::kTransient; }
  bool interrupted() const noexcept { return state == State::kInterrupted; }

  /// reason, or DefaultReason(kind, status) when it is empty; empty when done.
  std::string Reason() const;
  /// The status of an answer that failed for its status (kHttpStatus); 0 otherwise.
  long FailedStatus() const noexcept {
    return failed() && kind == FailureKind::kHttpStatus ? status : 0;
  }
  /// Makes this outcome (done or not) a failure of kind with reason; the answer's facts stay.
  void Fail(FailureKind failure, std::string why);
  /// This failure given up after tries: Reason() with its tries suffix ("HTTP 503, 4 tries").
  Outcome GivenUp(int tries) const;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

}  // namespace quellora
