// The texts of the progress display: the overall line and one line per track in flight, made from
// plain numbers so they can be checked without a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellora {

/// A byte count for people: "512 B", "12.3 KiB", "1.5 MiB", "2.0 GiB".
std::string FormatBytes(std::int64_t bytes);
/// A duration rounded up to whole seconds: "0:07", "12:05", "1:02:03".
std::string FormatDuration(double seconds);

/// What the overall line shows.
struct RunNumbers {
  int total = 0;
  /// Tracks saved or skipped.
  int done = 0;
  int failed = 0;
  /// Audio bytes received so far in this run.
  std::int64_t bytes = 0;
  /// Bytes per second lately; std::nullopt while not known.
  std::optional<double> speed;
  std::optional<double> secondsLeft;
};

/// "3 of 25 done, 1 failed  12.3 MiB  1.5 MiB/s  0:42 left", without the parts not known (and
/// without ", 0 failed"), cut to columns.
std::string OverallLine(const RunNumbers& numbers, int columns);

/// "  <title>  45%    2.6 MiB" in exactly columns columns (when columns leaves room for the
/// numbers): the title cut or padded to fit, the percent of total ("--%" while total is unknown,
/// total < 0), then the size (total when known, else the bytes so far). titleUtf8 may hold any
/// bytes: what cannot be shown becomes U+FFFD.
std::string TrackLine(std::string_view titleUtf8, std::int64_t bytes, std::int64_t total,
                      int columns);

/// A track in flight, for SecondsLeft.
struct TrackBytes {
  std::int64_t bytes = 0;
  /// -1 while unknown.
  std::int64_t total = -1;
};

/// The seconds until the run ends at speed: what the tracks in flight still miss, plus
/// notStarted tracks of the average size of the savedCount tracks saved (savedBytes in all), or
/// of the known sizes in flight before any was saved. std::nullopt when no size or no speed is
/// known yet.
std::optional<double> SecondsLeft(const std::vector<TrackBytes>& inFlight, int notStarted,
                                  int savedCount, std::int64_t savedBytes,
                                  std::optional<double> speed);

}  // namespace quellora
