// The file a track will be saved under, known before its audio is fetched, so that a track whose
// file is already there can be skipped without downloading it (--skip-existing).
//
// Names are given at commit time in track order (TrackNames): the n-th track of one title in one
// album folder gets " (n)". A worker cannot know n until every earlier track's title is known, so
// Plan waits for those; workers take tracks in order, so every earlier track is already under
// way and the wait is short. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/text.h"

namespace quellora {

class PlannedNames {
 public:
  /// For the tracks 0 .. count-1 of one run.
  explicit PlannedNames(std::size_t count);

  /// Track index will take no name (its description did not arrive).
  void NoName(std::size_t index);

  /// Track index (title and id in the program's code page) is to be saved in folder: records its
  /// name, waits until every earlier track's is known, and returns the path it will be saved
  /// under, counting the earlier tracks of the same name. std::nullopt when the run is
  /// interrupted meanwhile.
  std::optional<std::filesystem::path> Plan(std::size_t index, const std::filesystem::path& folder,
                                            const Text& title, const Text& trackId);

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  /// Per track: unset while unknown; the first-copy path of its name, or "" for no name.
  std::vector<std::optional<std::string>> names_;
};

}  // namespace quellora
