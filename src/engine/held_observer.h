// The workers' side of a run's observer while the run is not yet told: a run may start its
// tracks before its owner has said RunStarted (their positions are known only once the album's
// track list is complete). Until Release, the workers' calls are kept here, in the order they
// came (of a track's progress only the latest; a start with the moment it happened); Release
// tells them, after RunStarted, and from then on every call goes straight through. Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <variant>
#include <vector>

#include "engine/download_observer.h"

namespace quellora {

class HeldObserver final : public DownloadObserver {
 public:
  /// target hears the calls (not owned).
  explicit HeldObserver(DownloadObserver& target) : target_(target) {}

  /// Tells target every call kept so far, in order, then lets the later ones through.
  void Release();

  void TrackStarted(std::size_t index, const Text& trackId,
                    std::chrono::system_clock::time_point at) override;
  void TrackTitled(std::size_t index, const TrackTitle& title) override;
  void TrackProgress(std::size_t index, std::int64_t bytes, std::int64_t total) override;

 private:
  struct Started {
    std::size_t index;
    Text trackId;
    std::chrono::system_clock::time_point at;
  };
  struct Titled {
    std::size_t index;
    TrackTitle title;
  };
  struct Progress {
    std::size_t index;
    std::int64_t bytes;
    std::int64_t total;
  };
  using Call = std::variant<Started, Titled, Progress>;

  /// Keeps call unless released: true when kept. Called without mutex_ held.
  bool Keep(Call call);

  DownloadObserver& target_;
  std::mutex mutex_;
  bool released_ = false;
  std::vector<Call> kept_;
  /// Where each track's latest progress is in kept_.
  std::map<std::size_t, std::size_t> progressAt_;
};

}  // namespace quellora
