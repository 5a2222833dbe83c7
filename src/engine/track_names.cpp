/*
 * Gives each saved track a file name that no other track takes. Plan fixes names in list order.
 * Each index stores its first-choice name, then waits until every earlier index is known, named by
 * Plan or emptied by NoName. It then takes the copy number after its earlier namesakes. Assign
 * instead takes the first copy number that Saved has not recorded. One mutex guards both lists,
 * and the condition variable wakes waiting Plan calls.
 */
#include "engine/track_names.h"

#include <algorithm>

#include "runtime/interrupt.h"
#include "runtime/path_text.h"

namespace quellora {

TrackNames::TrackNames(std::size_t count) : planned_(count) {}

std::filesystem::path TrackNames::Assign(const TrackPlace& place) const {
  std::lock_guard lock(mutex_);
  for (int copy = 1;; ++copy) {
    std::filesystem::path file = place.File(copy);
    if (saved_.count(PathToUtf8(file)) == 0) return file;
  }
}

void TrackNames::Saved(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  saved_.insert(PathToUtf8(file));
}

void TrackNames::Add(std::size_t count) {
  std::lock_guard lock(mutex_);
  planned_.resize(planned_.size() + count);
}

void TrackNames::NoName(std::size_t index) {
  {
    std::lock_guard lock(mutex_);
    if (index < planned_.size()) planned_[index] = std::string();
  }
  changed_.notify_all();
}

std::optional<std::filesystem::path> TrackNames::Plan(std::size_t index, const TrackPlace& place) {
  const std::string first = PathToUtf8(place.File());
  std::unique_lock lock(mutex_);
  if (index >= planned_.size()) return std::nullopt;
  planned_[index] = first;
  changed_.notify_all();
  // Taken afresh after each wait: Add may have moved the list meanwhile.
  const auto earlier = [&] { return planned_.begin() + static_cast<std::ptrdiff_t>(index); };
  const auto earlierKnown = [&] {
    return std::all_of(planned_.begin(), earlier(),
                       [](const auto& name) { return name.has_value(); });
  };
  if (!changed_.wait(lock, InterruptToken(), earlierKnown)) return std::nullopt;
  // Example: earlier names "a", "b", "a" and a first choice of "a" give 2 copies, so the result is
  // File(3).
  const auto copies = std::count(planned_.begin(), earlier(), std::optional<std::string>(first));
  return place.File(static_cast<int>(copies) + 1);
}

}  // namespace quellora
