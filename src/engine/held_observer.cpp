/*
 * Holds the workers' observer calls until Release, then passes every later call straight to
 * target_. Each worker call is wrapped as a Call and offered to Keep, which stores it under mutex_
 * until Release has run. Release replays the stored calls to target_ in order under the same lock,
 * then sets released_.
 */
#include "held_observer.h"

#include <type_traits>
#include <utility>

namespace quellora {

bool HeldObserver::Keep(Call call) {
  std::lock_guard lock(mutex_);
  if (released_) return false;
  if (const auto* progress = std::get_if<Progress>(&call)) {
    // A track's progress only grows: the latest figure stands for those before it.
    const auto [at, added] = progressAt_.try_emplace(progress->index, kept_.size());
    if (!added) {
      kept_[at->second] = std::move(call);
      return true;
    }
  }
  kept_.push_back(std::move(call));
  return true;
}

void HeldObserver::Release() {
  std::lock_guard lock(mutex_);
  // Told under the lock, so a worker's next call cannot overtake the kept ones.
  for (const Call& call : kept_) {
    std::visit(
        [&](const auto& kept) {
          using Kind = std::decay_t<decltype(kept)>;
          if constexpr (std::is_same_v<Kind, Started>) {
            target_.TrackStarted(kept.index, kept.trackId, kept.at);
          } else if constexpr (std::is_same_v<Kind, Titled>) {
            target_.TrackTitled(kept.index, kept.title);
          } else {
            target_.TrackProgress(kept.index, kept.bytes, kept.total);
          }
        },
        call);
  }
  kept_.clear();
  progressAt_.clear();
  // Once this is set, Keep returns false for good, so the per-track slots in progressAt_ are no
  // longer needed.
  released_ = true;
}

void HeldObserver::TrackStarted(std::size_t index, const Text& trackId,
                                std::chrono::system_clock::time_point at) {
  // After release the call reaches target_ outside mutex_, so several workers may be inside
  // target_ at once.
  if (!Keep(Started{index, trackId, at})) target_.TrackStarted(index, trackId, at);
}

void HeldObserver::TrackTitled(std::size_t index, const TrackTitle& title) {
  if (!Keep(Titled{index, title})) target_.TrackTitled(index, title);
}

void HeldObserver::TrackProgress(std::size_t index, std::int64_t bytes, std::int64_t total) {
  if (!Keep(Progress{index, bytes, total})) target_.TrackProgress(index, bytes, total);
}

}  // namespace quellora
