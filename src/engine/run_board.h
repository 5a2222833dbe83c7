// Where the workers of a run leave their tracks' titles and results, and the owner takes them in
// track order. The owner sleeps until the next track in order has news or an interrupt arrives:
// no polling. A board may be open: tracks are added while the run goes on, and the owner waits
// for more of them until the board is closed.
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
  /// For the tracks 0 .. count-1; closed unless open is true, when Add may add more.
  explicit RunBoard(std::size_t count, bool open = false)
      : titles_(count), results_(count), closed_(!open) {}

  /// Adds count tracks after the last (indices go on from there). Any thread; not after Close.
  void Add(std::size_t count);
  /// No track is added any more: once every track is taken, Next says kDone.
  void Close();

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
  /// result, for every track to be taken once the board is closed, or for an interrupt.
  News Next(bool headings);
  /// Waits until track index is fewer than ahead tracks past the next one the owner is to take,
  /// so no more than that many finished tracks (each holding its pending file open) wait for the
  /// owner; false when the run is interrupted meanwhile.
  bool WaitForRoom(std::size_t index, std::size_t ahead);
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
  bool closed_;
};

}  // namespace quellora
