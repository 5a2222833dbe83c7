/*
 * Works out before download the numbered name a track will get. Plan records its copy-1 path,
 * waits until all earlier slots are filled by Plan or NoName, and counts the earlier equal paths.
 */
#include "planned_names.h"

#include <algorithm>
#include <chrono>

#include "runtime/codepage.h"
#include "runtime/interrupt.h"
#include "safe_name.h"

namespace quellora {
namespace {}  // namespace

PlannedNames::PlannedNames(std::size_t count) : names_(count) {}

void PlannedNames::NoName(std::size_t index) {
  {
    std::lock_guard lock(mutex_);
    // "" never equals a real path, so this slot is never counted; an index past the end is
    // ignored.
    if (index < names_.size()) names_[index] = std::string();
  }
  changed_.notify_all();
}

std::optional<std::filesystem::path> PlannedNames::Plan(std::size_t index,
                                                        const std::filesystem::path& folder,
                                                        const Text& title, const Text& trackId) {
  const std::string utf8Title = ToUtf8(title);
  const std::string utf8Id = ToUtf8(trackId);
  const std::string first = (folder / SafeTrackFileName(utf8Title, utf8Id)).string();
  std::unique_lock lock(mutex_);
  if (index >= names_.size()) return std::nullopt;
  names_[index] = first;
  changed_.notify_all();
  const auto earlierKnown = [&] {
    return std::all_of(names_.begin(), names_.begin() + static_cast<std::ptrdiff_t>(index),
                       [](const auto& name) { return name.has_value(); });
  };
  if (!changed_.wait(lock, InterruptToken(), earlierKnown)) return std::nullopt;
  const auto copies =
      std::count(names_.begin(), names_.begin() + static_cast<std::ptrdiff_t>(index),
                 std::optional<std::string>(first));
  return folder / SafeTrackFileName(utf8Title, utf8Id, static_cast<int>(copies) + 1);
}

}  // namespace quellora
