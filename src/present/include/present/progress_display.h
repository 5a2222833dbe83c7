// The live progress of a download run on stderr (--progress): an overall line and one line per
// track in flight, kept below the transcript's cursor and redrawn at most ten times a second.
//
// On a terminal the block is drawn below the line the transcript is writing, wherever its cursor
// stands (the cursor is saved, the lines drawn underneath, the cursor restored), erased before
// every transcript write and drawn again after it, and erased for good when the run ends: the
// screen is then exactly the transcript. It asks for whole transcript lines, so no line is left
// half written while the block sits under it. Lines are cut to the terminal's width minus one
// column, counting wide characters as two, so they never wrap.
//
// Not on a terminal (a file or pipe with --progress always) it writes the overall line alone, as
// a plain line, at most once a second and once more at the end; no escape sequence.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/download_observer.h"
#include "present/transcript.h"

namespace quellora {

/// Where the display writes: stderr in the program, a recording in tests.
class ProgressTerminal {
 public:
  virtual ~ProgressTerminal() = default;
  /// Writes all of bytes at once.
  virtual void Write(std::string_view bytes) = 0;
  /// Whether it is a terminal that understands cursor movement.
  virtual bool IsTerminal() const = 0;
  /// Its size now (it may change during a run); 0 when not known.
  virtual int Columns() const = 0;
  virtual int Rows() const = 0;
};

/// The process's stderr (file descriptor 2), its size from TIOCGWINSZ.
std::unique_ptr<ProgressTerminal> StandardErrorTerminal();
/// Whether stderr is a terminal: what --progress auto goes by.
bool StandardErrorIsTerminal();

class ProgressDisplay final : public DownloadObserver, public ConsoleShare {
 public:
  explicit ProgressDisplay(std::unique_ptr<ProgressTerminal> terminal);
  /// Stops drawing and erases what is still drawn.
  ~ProgressDisplay() override;
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  /// Starts the drawing thread (it blocks SIGINT and SIGTERM: they stay with the main thread).
  void RunStarted(const std::vector<int>& positions) override;
  void TrackStarted(std::size_t index, const Text& trackId,
                    std::chrono::system_clock::time_point at) override;
  void TrackTitled(std::size_t index, const TrackTitle& title) override;
  void TrackProgress(std::size_t index, std::int64_t bytes, std::int64_t total) override;
  void TrackEnded(std::size_t index, const TrackEnd& end) override;
  void BeforeConsoleWrite() override;
  void AfterConsoleWrite() override;
  /// Stops the drawing thread and erases the block (a plain display writes its last line).
  void RunEnded(const DownloadTally& tally) override;

  /// The lines the block would show now, for a terminal of columns by rows (tests).
  std::vector<std::string> Lines(int columns, int rows);

 private:
  using Clock = std::chrono::steady_clock;
  struct Track {
    std::string label;  // the title once known (UTF-8), the track id before
    std::int64_t bytes = 0;
    std::int64_t total = -1;
  };

  void DrawingLoop();
  void StopDrawing();
  // The members below with "Locked" need mutex_ held.
  std::vector<std::string> LinesLocked(int columns, int rows, Clock::time_point now);
  void DrawLocked(Clock::time_point now);
  void EraseLocked();
  std::optional<double> SpeedLocked(Clock::time_point now);

  const std::unique_ptr<ProgressTerminal> terminal_;
  const bool onTerminal_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread drawer_;
  bool running_ = false;
  bool suspended_ = false;  // between BeforeConsoleWrite and AfterConsoleWrite
  int drawnLines_ = 0;      // lines of the block on the screen now
  Clock::time_point lastDraw_{};
  Clock::time_point lastPlainLine_{};

  int total_ = 0;
  int done_ = 0;
  int failed_ = 0;
  int started_ = 0;
  int savedCount_ = 0;
  std::int64_t savedBytes_ = 0;
  std::int64_t received_ = 0;  // every audio byte that arrived, retries included
  std::map<std::size_t, Track> inFlight_;
  std::deque<std::pair<Clock::time_point, std::int64_t>> samples_;  // (when, received_)
};

}  // namespace quellora
