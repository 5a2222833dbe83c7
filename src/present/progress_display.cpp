#include "present/progress_display.h"

#include <algorithm>

#include "progress_lines.h"
#include "runtime/codepage.h"
#include "runtime/interrupt.h"

namespace quellora {
namespace {

constexpr std::chrono::milliseconds kDrawInterval{100};
constexpr std::chrono::seconds kPlainLineInterval{1};
// The speed is what arrived over about this long.
constexpr std::chrono::seconds kSpeedWindow{5};
constexpr std::chrono::milliseconds kShortestSpeedSpan{500};
constexpr int kFallbackColumns = 80;
constexpr int kFallbackRows = 24;

// Cursor control of VT100 and its descendants (xterm, tmux, the Linux console).
constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";
constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";
// Down one line in the same column, scrolling the screen up at its bottom.
constexpr std::string_view kIndex =
    "\x1b"
    "D";
constexpr std::string_view kLineDown = "\x1b[B";
constexpr std::string_view kClearLineRest = "\x1b[K";
constexpr std::string_view kClearScreenRest = "\x1b[J";

}  // namespace

ProgressDisplay::ProgressDisplay(std::unique_ptr<ProgressTerminal> terminal)
    : terminal_(std::move(terminal)), onTerminal_(terminal_->IsTerminal()) {}

ProgressDisplay::~ProgressDisplay() {
  StopDrawing();
  std::lock_guard lock(mutex_);
  EraseLocked();
}

void ProgressDisplay::RunStarted(const std::vector<int>& positions) {
  const std::size_t count = positions.size();
  StopDrawing();
  std::lock_guard lock(mutex_);
  EraseLocked();
  total_ = static_cast<int>(count);
  done_ = failed_ = started_ = savedCount_ = 0;
  savedBytes_ = received_ = 0;
  inFlight_.clear();
  samples_.clear();
  suspended_ = false;
  running_ = true;
  const InterruptsBlocked blocked;
  drawer_ = std::thread([this] { DrawingLoop(); });
}

void ProgressDisplay::TrackStarted(std::size_t index, const Text& trackId,
                                   std::chrono::system_clock::time_point) {
  std::lock_guard lock(mutex_);
  ++started_;
  inFlight_[index].label = ToUtf8(trackId);
}

void ProgressDisplay::TrackTitled(std::size_t index, const TrackTitle& title) {
  std::lock_guard lock(mutex_);
  if (!title.utf8.empty()) inFlight_[index].label = title.utf8;
}

void ProgressDisplay::TrackProgress(std::size_t index, std::int64_t bytes, std::int64_t total) {
  std::lock_guard lock(mutex_);
  Track& track = inFlight_[index];
  // A retry that starts over reports fewer bytes: what arrives anew counts from there.
  if (bytes > track.bytes) received_ += bytes - track.bytes;
  track.bytes = bytes;
  track.total = total;
}

void ProgressDisplay::TrackEnded(std::size_t index, const TrackEnd& end) {
  std::lock_guard lock(mutex_);
  inFlight_.erase(index);
  switch (end.kind) {
    case TrackEnd::Kind::kSaved:
      ++done_;
      ++savedCount_;
      savedBytes_ += end.bytes;
      break;
    case TrackEnd::Kind::kSkipped:
      ++done_;
      break;
    case TrackEnd::Kind::kFailed:
      ++failed_;
      break;
  }
}

void ProgressDisplay::BeforeConsoleWrite() {
  std::lock_guard lock(mutex_);
  suspended_ = true;
  EraseLocked();
}

void ProgressDisplay::AfterConsoleWrite() {
  std::lock_guard lock(mutex_);
  suspended_ = false;
  // Drawn again at once unless that would pass ten draws a second; the drawing thread then
  // draws it at its next turn.
  const Clock::time_point now = Clock::now();
  if (running_ && now - lastDraw_ >= kDrawInterval) DrawLocked(now);
}

void ProgressDisplay::RunEnded(const DownloadTally& tally) {
  (void)tally;
  StopDrawing();
  std::lock_guard lock(mutex_);
  if (onTerminal_) {
    EraseLocked();
  } else {
    const std::vector<std::string> lines = LinesLocked(kFallbackColumns, 1, Clock::now());
    terminal_->Write(lines.front() + "\n");
  }
}

std::vector<std::string> ProgressDisplay::Lines(int columns, int rows) {
  std::lock_guard lock(mutex_);
  return LinesLocked(columns, rows, Clock::now());
}

void ProgressDisplay::DrawingLoop() {
  std::unique_lock lock(mutex_);
  while (running_) {
    wake_.wait_for(lock, kDrawInterval);
    if (!running_) break;
    const Clock::time_point now = Clock::now();
    if (!suspended_ && now - lastDraw_ >= kDrawInterval) DrawLocked(now);
  }
}

void ProgressDisplay::StopDrawing() {
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  wake_.notify_all();
  if (drawer_.joinable()) drawer_.join();
}

std::optional<double> ProgressDisplay::SpeedLocked(Clock::time_point now) {
  samples_.emplace_back(now, received_);
  while (samples_.size() > 2 && now - samples_[1].first >= kSpeedWindow) samples_.pop_front();
  const auto span = now - samples_.front().first;
  if (span < kShortestSpeedSpan) return std::nullopt;
  const double seconds = std::chrono::duration<double>(span).count();
  return static_cast<double>(received_ - samples_.front().second) / seconds;
}

std::vector<std::string> ProgressDisplay::LinesLocked(int columns, int rows,
                                                      Clock::time_point now) {
  RunNumbers numbers;
  numbers.total = total_;
  numbers.done = done_;
  numbers.failed = failed_;
  numbers.bytes = received_;
  numbers.speed = SpeedLocked(now);
  std::vector<TrackBytes> inFlight;
  for (const auto& [index, track] : inFlight_) inFlight.push_back({track.bytes, track.total});
  numbers.secondsLeft =
      SecondsLeft(inFlight, total_ - started_, savedCount_, savedBytes_, numbers.speed);
  std::vector<std::string> lines = {OverallLine(numbers, columns)};
  for (const auto& [index, track] : inFlight_) {
    if (static_cast<int>(lines.size()) >= rows) break;
    lines.push_back(TrackLine(track.label, track.bytes, track.total, columns));
  }
  return lines;
}

void ProgressDisplay::DrawLocked(Clock::time_point now) {
  lastDraw_ = now;
  if (!onTerminal_) {
    if (now - lastPlainLine_ < kPlainLineInterval) return;
    lastPlainLine_ = now;
    terminal_->Write(LinesLocked(kFallbackColumns, 1, now).front() + "\n");
    return;
  }
  const int columns = terminal_->Columns() > 0 ? terminal_->Columns() : kFallbackColumns;
  const int rows = terminal_->Rows() > 0 ? terminal_->Rows() : kFallbackRows;
  // One column is left free: a line that fills the last column would leave the terminal waiting
  // to wrap. The transcript's own line keeps one row of the screen.
  const std::vector<std::string> lines = LinesLocked(columns - 1, std::max(rows - 1, 1), now);
  const int count = static_cast<int>(lines.size());
  std::string out;
  // Room below the cursor: indexing down scrolls at the bottom of the screen and keeps the
  // column, so moving back up lands on the transcript's cursor again.
  for (int i = 0; i < count; ++i) out += kIndex;
  out += "\x1b[" + std::to_string(count) + "A";
  out += kSaveCursor;
  for (const std::string& line : lines) {
    out += kLineDown;
    out += '\r';
    out += line;
    out += kClearLineRest;
  }
  out += kClearScreenRest;  // the lines of a taller block drawn before
  out += kRestoreCursor;
  terminal_->Write(out);
  drawnLines_ = count;
}

void ProgressDisplay::EraseLocked() {
  if (!onTerminal_ || drawnLines_ == 0) return;
  std::string out;
  out += kSaveCursor;
  out += kLineDown;
  out += '\r';
  out += kClearScreenRest;
  out += kRestoreCursor;
  terminal_->Write(out);
  drawnLines_ = 0;
}

}  // namespace quellora
