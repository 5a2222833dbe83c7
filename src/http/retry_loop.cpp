/*
 * Repeats one attempt until it is done or the policy gives up. Each try first waits on the host
 * gate; a Retry-After wait pauses the whole host through the gate, while backoff sleeps only this
 * loop.
 */
#include "http/retry_loop.h"

#include "runtime/interruptible_sleep.h"

namespace quellora {
namespace {

Outcome InterruptedAfter(int tries) {
  return Outcome::Failure(FailureKind::kInterrupted).GivenUp(tries);
}

}  // namespace

Outcome RunWithRetries(const RetryPolicy& policy, HostGate& gate, std::string_view host,
                       const TryOnce& attempt) {
  for (int tries = 1;; ++tries) {
    // The current try never ran, so it is not counted.
    if (!gate.WaitForHost(host)) return InterruptedAfter(tries - 1);
    Outcome outcome = attempt(tries);
    if (outcome.done()) {
      outcome.tries = tries;
      return outcome;
    }
    const RetryStep step = policy.AfterFailure(outcome, tries);
    if (!step.retry) return step.outcome;
    if (step.fromRetryAfter) {
      gate.PauseHostFor(host, step.wait);
    } else if (!SleepUnlessInterrupted(step.wait)) {
      return InterruptedAfter(tries);
    }
  }
}

}  // namespace quellora
