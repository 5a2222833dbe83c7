// Which tracks of an album are downloaded (--tracks): 1-based positions in the collected track
// list, written as a list of positions and ranges such as "1-10,15".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellora {

struct ParsedTrackSelection;

/// A set of track positions (1-based). The default value holds every position.
class TrackSelection {
 public:
  /// Every track.
  TrackSelection() = default;

  /// Whether every position is selected (no list was given).
  bool SelectsAll() const { return all_; }
  /// Whether the track at this 1-based position is selected.
  bool Contains(int position) const;
  /// The highest position the list names; 0 when every position is selected.
  int LastPosition() const;

 private:
  bool all_ = true;
  /// Inclusive ranges, in the order the list gave them (they may overlap).
  std::vector<std::pair<int, int>> ranges_;

  friend ParsedTrackSelection ParseTrackSelection(std::string_view list);
};

/// What ParseTrackSelection makes of a list: a selection, or the reason the list is malformed.
struct ParsedTrackSelection {
  std::optional<TrackSelection> selection;
  /// Empty when selection is set.
  std::string error;
};

/// Parses a comma-separated list of items, each a position "N" or a range "FIRST-LAST" with
/// FIRST <= LAST. Positions are decimal digits only (no sign, no blank), from 1 to INT_MAX.
/// Empty items, 0, a reversed range or a position beyond INT_MAX make the list malformed.
ParsedTrackSelection ParseTrackSelection(std::string_view list);

}  // namespace quellora
