/*
 * Holds back requests per host by mapping the lower-cased host to the time before which
 * WaitForHost blocks. PauseHost only ever moves a host's time later and then wakes all waiters,
 * which recheck the map. Times come from the injected now function, or from Clock::now when none
 * is given. Entries are never erased; an expired one simply stops blocking.
 */
#include "http/host_gate.h"

#include <algorithm>
#include <utility>

#include "runtime/ascii.h"
#include "runtime/interrupt.h"

namespace quellora {
namespace {

std::string HostKey(std::string_view host) {
  std::string key(host);
  for (char& c : key) c = AsciiLower(c);
  return key;
}

}  // namespace

HostGate::HostGate(Now now) : now_(std::move(now)) {
  if (!now_) now_ = [] { return Clock::now(); };
}

void HostGate::PauseHost(std::string_view host, Clock::time_point until) {
  {
    std::lock_guard lock(mutex_);
    auto [entry, added] = pauses_.try_emplace(HostKey(host), until);
    // A shorter pause never cuts a longer one short: pausing for 5 s and then for 2 s from the
    // same moment keeps 5 s.
    if (!added) entry->second = std::max(entry->second, until);
  }
  changed_.notify_all();
}

void HostGate::PauseHostFor(std::string_view host, std::chrono::milliseconds wait) {
  PauseHost(host, now_() + wait);
}

bool HostGate::WaitForHost(std::string_view host, bool interruptible) {
  const std::string key = HostKey(host);
  std::unique_lock lock(mutex_);
  for (;;) {
    if (interruptible && Interrupted()) return false;
    const auto entry = pauses_.find(key);
    if (entry == pauses_.end()) return true;
    const Clock::time_point now = now_();
    if (now >= entry->second) return true;
    if (interruptible) {
      // The predicate is always false, so the wait ends on a notify, the deadline or an interrupt,
      // and the loop then rechecks everything.
      changed_.wait_for(lock, InterruptToken(), entry->second - now, [] { return false; });
    } else {
      changed_.wait_for(lock, entry->second - now);
    }
  }
}

// Wakes waiters so that they reread now_ after an injected clock has jumped.
void HostGate::ClockMoved() {
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

std::optional<HostGate::Clock::time_point> HostGate::PausedUntil(std::string_view host) const {
  std::lock_guard lock(mutex_);
  const auto entry = pauses_.find(HostKey(host));
  if (entry == pauses_.end() || now_() >= entry->second) return std::nullopt;
  return entry->second;
}

}  // namespace quellora
