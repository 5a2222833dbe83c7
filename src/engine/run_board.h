// Where the workers of a run leave their tracks' titles and results, and the owner takes them in
// track order. The owner sleeps until the next track in order has news or an interrupt arrives:
// no polling.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/download_observer.h"
#include "engine/track_fetch.h"
#include "runtime/text.h"

namespace quellora {

class RunBoard {
 public:
  explicit RunBoard(std::size_t count) : titles_(count), results_(count) {}

  /// Track index has its title. Any thread.
  void Title(std::size_t index, const TrackTitle& title);
  /// Track index is done. Any thread.
  void Finish(std::size_t index, TrackResult result);

  /// What the owner is to do next.
  struct News {
    enum class Kind { kHeading, kResult, kInterrupted, kDone };
    Kind kind = Kind::kDone;
    std::size_t index = 0;
    TrackTitle title;
    std::optional<TrackResult> result;
  };
  /// Waits for the next track in order to have its title (once, when headings is true) or its
  /// result, for every track to be taken, or for an interrupt.
  News Next(bool headings);
  /// The results ready now, in order from the next track, without waiting; for after an
  /// interrupt, once every worker has ended.
  std::vector<std::pair<std::size_t, TrackResult>> TakeReady();

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<std::optional<TrackTitle>> titles_;
  std::vector<std::optional<TrackResult>> results_;
  std::size_t next_ = 0;
  std::optional<std::size_t> headed_;
};

}  // namespace quellora
