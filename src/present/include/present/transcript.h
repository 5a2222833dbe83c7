// The transcript of a download run on standard output, in the program's own words: for each
// track, in track order, "正在下载：" and its title, then "    完成", "    失败：" and the reason,
// or the skip note; then the closing count line. Titles and reasons come from the network: every
// control character is shown as U+FFFD. It writes through the standard console, whose first
// failed write stops the run (StandardConsole); the lines after it are not written.
#pragma once

#include <cstddef>
#include <optional>

#include "engine/download_observer.h"
#include "runtime/text.h"

namespace quellora {

/// A display that shares the terminal with the transcript: told before and after every write,
/// so it can clear itself and draw again.
class ConsoleShare {
 public:
  virtual ~ConsoleShare() = default;
  virtual void BeforeConsoleWrite() = 0;
  virtual void AfterConsoleWrite() = 0;
};

class Transcript final : public DownloadObserver {
 public:
  /// share: a display on the same terminal, or nullptr. With a display each track's line is
  /// written whole when the track ends, so no line stands half written under it; without one the
  /// title part goes out as soon as it is known (the bytes are the same).
  explicit Transcript(ConsoleShare* share = nullptr) : share_(share) {}

  void TrackHeading(std::size_t index, const TrackTitle& title) override;
  void TrackEnded(std::size_t index, const TrackEnd& end) override;
  void RunEnded(const DownloadTally& tally) override;

 private:
  void Write(const Text& text);

  ConsoleShare* share_;
  std::optional<std::size_t> headed_;
};

}  // namespace quellora
