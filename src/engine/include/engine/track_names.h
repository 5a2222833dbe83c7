// The names tracks are saved under: a place's File(n) (engine/output_template.h), " (n)" numbering
// the tracks of one title in one folder in track order, so the names are those of a sequential
// run whichever worker finishes first. One object per run answers both questions about a name:
//
// - At commit time (the owner thread, in track order): Assign gives the smallest n whose path
//   was not saved before in this run, and Saved records it once the file is in place. A failed
//   track calls neither, so it takes no name.
// - Before the audio is fetched (any worker, for --skip-existing): Plan gives the name a track
//   is to have, counting every earlier track of the same name that has a description; it waits
//   until every earlier track's name is known (Plan or NoName). Workers take tracks in order, so
//   every earlier track is already under way and the wait is short.
//
// Thread-safe.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/output_template.h"

namespace quellora {

class TrackNames {
 public:
  /// For the tracks 0 .. count-1 of one run (count matters only to Plan and NoName).
  explicit TrackNames(std::size_t count = 0);

  /// Adds count tracks after the last, for a run whose tracks arrive while it goes on.
  void Add(std::size_t count);

  /// The path for a track at commit time. Does not take the name: call Saved once the file is
  /// there.
  std::filesystem::path Assign(const TrackPlace& place) const;
  /// Records that file was saved (or is kept) in this run; later tracks of the same name get a
  /// number.
  void Saved(const std::filesystem::path& file);

  /// Track index will take no name (its description did not arrive).
  void NoName(std::size_t index);
  /// Track index is to be saved at place: records its name, waits until every earlier track's
  /// is known, and returns the path it will be saved under. std::nullopt when the run is
  /// interrupted meanwhile.
  std::optional<std::filesystem::path> Plan(std::size_t index, const TrackPlace& place);

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::set<std::string> saved_;
  /// Per track, for Plan: unset while unknown; the first-copy path of its name, or "" for none.
  std::vector<std::optional<std::string>> planned_;
};

}  // namespace quellora
