/*
 * Hands out audio slots in index order. Acquire waits until its index is next and a slot is free,
 * Release returns a slot, and Pass lets the order skip an index. Waits wake every 100 ms to look
 * at Interrupted().
 */
#include "audio_turns.h"

#include <algorithm>

#include "runtime/interrupt.h"

namespace quellora {
namespace {

// How often a wait looks at Interrupted().
constexpr std::chrono::milliseconds kInterruptPoll{100};

}  // namespace

AudioTurns::AudioTurns(std::size_t count, int slots)
    : free_(std::max(slots, 1)), passed_(count, false) {}

bool AudioTurns::Acquire(std::size_t index) {
  std::unique_lock lock(mutex_);
  while (next_ != index || free_ == 0) {
    // An index already behind next_ (passed or taken) can never get its turn.
    if (Interrupted() || index < next_) return false;
    changed_.wait_for(lock, kInterruptPoll);
  }
  --free_;
  ++next_;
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
