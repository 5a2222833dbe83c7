/*
 * Reads a track list such as "1-3,7" into ranges of 1-based positions and answers which positions
 * it holds. ParseTrackSelection splits the list on commas. It reads each item as one position, or
 * as a first-last pair, through ParsePosition. It stops at the first bad item, leaving the reason
 * in error and no selection. A parsed selection never selects all, so Contains checks the ranges
 * in turn.
 */
#include "engine/track_selection.h"

#include <algorithm>
#include <climits>

namespace quellora {
namespace {

// A position: one or more decimal digits, 1..INT_MAX. std::nullopt and a reason otherwise.
std::optional<int> ParsePosition(std::string_view digits, std::string& error) {
  if (digits.empty()) {
    error = "a position is missing";
    return std::nullopt;
  }
  // value is at most INT_MAX before each multiply, so a long long cannot overflow however many
  // digits come.
  long long value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      error = "\"" + std::string(digits) + "\" is not a position (digits only)";
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
    if (value > INT_MAX) {
      error = "position " + std::string(digits) + " is too large";
      return std::nullopt;
    }
  }
  if (value == 0) {
    error = "positions count from 1, got " + std::string(digits);
    return std::nullopt;
  }
  return static_cast<int>(value);
}

}  // namespace

ParsedTrackSelection ParseTrackSelection(std::string_view list) {
  ParsedTrackSelection parsed;
  TrackSelection selection;
  selection.all_ = false;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view item = list.substr(start, comma - start);
    if (item.empty()) {
      parsed.error = "empty item in the track list \"" + std::string(list) + "\"";
      return parsed;
    }
    // Only the first dash splits the item. "1-2-3" leaves "2-3" as the end, which fails as not
    // digits. "-3" and "3-" fail as missing positions.
    const std::size_t dash = item.find('-');
    const std::optional<int> first = ParsePosition(item.substr(0, dash), parsed.error);
    if (!first) return parsed;
    int last = *first;
    if (dash != std::string_view::npos) {
      const std::optional<int> end = ParsePosition(item.substr(dash + 1), parsed.error);
      if (!end) return parsed;
      if (*end < *first) {
        parsed.error = "range " + std::string(item) + " runs backwards";
        return parsed;
      }
      last = *end;
    }
    selection.ranges_.emplace_back(*first, last);
    if (comma == list.size()) break;
    start = comma + 1;
  }
  parsed.selection = std::move(selection);
  return parsed;
}

bool TrackSelection::Contains(int position) const {
  if (all_) return true;
  return std::any_of(ranges_.begin(), ranges_.end(), [position](const auto& range) {
    return range.first <= position && position <= range.second;
  });
}

int TrackSelection::LastPosition() const {
  int last = 0;
  // Gives 0 when there are no ranges; "1-3,7" gives 7.
  for (const auto& range : ranges_) last = std::max(last, range.second);
  return last;
}

}  // namespace quellora
