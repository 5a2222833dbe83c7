/*
 * Gives out audio turns in track order under one mutex. next_ is the first track that has neither
 * taken nor passed its turn, and free_ counts the open slots. Every change wakes all waiters so
 * each one checks its own index again.
 */
#include "audio_turns.h"

#include <algorithm>

#include "runtime/interrupt.h"

namespace quellora {
AudioTurns::AudioTurns(std::size_t count, int slots)
    : free_(std::max(slots, 1)), passed_(count, false) {}

void AudioTurns::Add(std::size_t count) {
  std::lock_guard lock(mutex_);
  passed_.resize(passed_.size() + count, false);
}

bool AudioTurns::Acquire(std::size_t index) {
  std::unique_lock lock(mutex_);
  const bool turn = changed_.wait(lock, InterruptToken(),
                                  [&] { return index < next_ || (next_ == index && free_ > 0); });
  // A false from the wait means an interrupt came first. An index below next_ means the track was
  // already passed, so no slot is taken.
  if (!turn || index < next_) return false;
  --free_;
  ++next_;
  // Skips any passed tracks just after this one, so the next waiting track can go.
  Advance();
  changed_.notify_all();
  return true;
}

void AudioTurns::Release() {
  {
    std::lock_guard lock(mutex_);
    ++free_;
  }
  changed_.notify_all();
}

void AudioTurns::Pass(std::size_t index) {
  {
    std::lock_guard lock(mutex_);
    if (index < passed_.size()) passed_[index] = true;
    Advance();
  }
  changed_.notify_all();
}

void AudioTurns::Advance() {
  while (next_ < passed_.size() && passed_[next_]) ++next_;
}

}  // namespace quellora
