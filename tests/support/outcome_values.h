// Outcomes written out field by field, so a test compares what the code under test made with
// facts it states itself rather than with what Outcome's own factories would make.
#pragma once

#include <string>
#include <utility>

#include "http/outcome.h"

namespace quellora::testing_outcomes {

/// A failed outcome with these facts; every other member keeps its default.
inline Outcome Failed(Outcome::State state, FailureKind kind, std::string reason, long status = 0,
                      std::string retryAfter = {}, int tries = 1) {
  Outcome outcome;
  outcome.state = state;
  outcome.kind = kind;
  outcome.reason = std::move(reason);
  outcome.status = status;
  outcome.retryAfter = std::move(retryAfter);
  outcome.tries = tries;
  return outcome;
}

/// A done outcome after tries, nothing else set.
inline Outcome DoneAfter(int tries) {
  Outcome outcome;
  outcome.state = Outcome::State::kDone;
  outcome.tries = tries;
  return outcome;
}

inline constexpr Outcome::State kTransient = Outcome::State::kTransient;
inline constexpr Outcome::State kPermanent = Outcome::State::kPermanent;
inline constexpr Outcome::State kInterrupted = Outcome::State::kInterrupted;

}  // namespace quellora::testing_outcomes
