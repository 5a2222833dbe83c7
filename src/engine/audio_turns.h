// Turns at the audio downloads: at most `slots` at once, given in track order. Workers fetch
// descriptions ahead (more tracks are under way than download audio), but the audio of an
// earlier track never waits behind a later one, so lines are written as early as they can be.
//
// Every track of the run either takes its turn (Acquire, then Release when its download is
// over) or gives it up (Pass): a track that never does holds back every later one. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace quellora {

class AudioTurns {
 public:
  /// For the tracks 0 .. count-1; slots is clamped to at least 1.
  AudioTurns(std::size_t count, int slots);

  /// Adds count tracks after the last, for a run whose tracks arrive while it goes on.
  void Add(std::size_t count);

  /// Waits until every earlier track has taken or given up its turn and a slot is free, then
  /// takes it: true. False, without a slot, when the run is interrupted meanwhile.
  bool Acquire(std::size_t index);
  /// Frees the slot a track took.
  void Release();
  /// Track index needs no audio download.
  void Pass(std::size_t index);

 private:
  // Moves next_ past the tracks that gave up their turn. Called with mutex_ held.
  void Advance();

  std::mutex mutex_;
  std::condition_variable_any changed_;
  int free_;
  std::size_t next_ = 0;
  std::vector<bool> passed_;
};

}  // namespace quellora
