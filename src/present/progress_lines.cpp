/*
 * Turns the run's plain numbers into the display's texts. FormatBytes and FormatDuration build the
 * figures that OverallLine and TrackLine join, and FitToColumns then cuts each line to the width
 * it is given. SecondsLeft turns the bytes still missing into a time at the current speed, and its
 * result feeds the overall line.
 */
#include "progress_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "text_columns.h"

namespace quellora {
namespace {

std::string Printed(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string FormatBytes(std::int64_t bytes) {
  // A negative count prints as "0 B".
  if (bytes < 1024) return std::to_string(std::max<std::int64_t>(bytes, 0)) + " B";
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  // 1023.96 KiB would print as "1024.0 KiB": step up once the rounded figure reaches 1024.
  while (value >= 1023.95 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  return Printed("%.1f", value) + " " + units[unit];
}

std::string FormatDuration(double seconds) {
  // Rounds up and treats negatives as zero: 61.2 becomes 62, "1:02", and 3723 becomes "1:02:03".
  const long long whole = std::max(0LL, static_cast<long long>(std::ceil(seconds)));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

std::string OverallLine(const RunNumbers& numbers, int columns) {
  std::string line =
      std::to_string(numbers.done) + " of " + std::to_string(numbers.total) + " done";
  if (numbers.failed > 0) line += ", " + std::to_string(numbers.failed) + " failed";
  line += "  " + FormatBytes(numbers.bytes);
  if (numbers.speed) {
    line += "  " + FormatBytes(static_cast<std::int64_t>(std::llround(*numbers.speed))) + "/s";
  }
  if (numbers.secondsLeft) line += "  " + FormatDuration(*numbers.secondsLeft) + " left";
  return FitToColumns(line, columns);
}

std::string TrackLine(std::string_view titleUtf8, std::int64_t bytes, std::int64_t total,
                      int columns) {
  std::string percent = "--%";
  if (total > 0) {
    // Truncated to a whole percent and clamped, so bytes past total still show 100%. For example,
    // 2700000 of 6000000 bytes gives 45%.
    const std::int64_t whole = std::clamp<std::int64_t>(bytes * 100 / total, 0, 100);
    percent = std::to_string(whole) + "%";
  } else if (total == 0) {
    percent = "100%";
  }
  const std::string size = FormatBytes(total >= 0 ? total : bytes);
  // Fixed-width numbers, so the columns stay put while they change.
  std::string numbers = std::string(4 - std::min<std::size_t>(4, percent.size()), ' ') + percent;
  numbers += std::string(2 + 10 - std::min<std::size_t>(10, size.size()), ' ') + size;
  const std::string indent = "  ";
  const std::string gap = "  ";
  // With 79 columns the title gets 79 - 2 - 2 - 16 = 59 columns.
  const int room = columns - static_cast<int>(indent.size() + gap.size() + numbers.size());
  // Too narrow for any title: the title is dropped and only the numbers are cut.
  if (room < 1) return FitToColumns(indent + numbers, columns);
  const std::string title = FitToColumns(titleUtf8, room);
  // The padding makes the line exactly columns wide, whether the title was cut or short.
  const int padding = room - TextColumns(title);
  return indent + title + std::string(static_cast<std::size_t>(padding), ' ') + gap + numbers;
}

std::optional<double> SecondsLeft(const std::vector<TrackBytes>& inFlight, int notStarted,
                                  int savedCount, std::int64_t savedBytes,
                                  std::optional<double> speed) {
  if (!speed || *speed <= 0) return std::nullopt;
  double average = 0;
  // The sizes of saved tracks come first; before any track is saved, the known sizes in flight
  // stand in.
  if (savedCount > 0) {
    average = static_cast<double>(savedBytes) / savedCount;
  } else {
    int known = 0;
    double sum = 0;
    for (const TrackBytes& track : inFlight) {
      if (track.total < 0) continue;
      ++known;
      sum += static_cast<double>(track.total);
    }
    if (known == 0) return std::nullopt;
    average = sum / known;
  }
  // Unknown sizes in flight count as the average, and bytes past a size add nothing. At 1 MiB/s
  // with an average of 4 MiB, 2 tracks not started and one in flight at 1 of 3 MiB, that is 10
  // MiB, so 10 seconds.
  double missing = average * std::max(notStarted, 0);
  for (const TrackBytes& track : inFlight) {
    const double size = track.total >= 0 ? static_cast<double>(track.total) : average;
    missing += std::max(0.0, size - static_cast<double>(track.bytes));
  }
  return missing / *speed;
}

}  // namespace quellora
