// What the album engine tells about a download run as it goes, for whoever shows or records it
// besides the console transcript: the live progress on a terminal, the event stream. Observers
// never change the transcript, the requests or the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/text.h"

namespace quellora {

/// How one track ended.
struct TrackEnd {
  enum class Kind { kSaved, kFailed, kSkipped };
  Kind kind = Kind::kFailed;
  Text trackId;
  /// The title as the console line shows it (program code page); empty when none arrived.
  Text title;
  /// Saved or skipped: the file (absolute); empty otherwise.
  std::filesystem::path file;
  /// Saved or skipped: the file's size in bytes.
  std::int64_t bytes = 0;
  /// Tries made (0 for a skipped track).
  int tries = 0;
  /// Failed: the reason as the console line shows it ("HTTP 503, 4 tries"); skipped: why.
  std::string reason;
};

/// Every member has an empty default, so an observer overrides what it needs. Calls marked "any
/// worker" come from the download threads, at the same time as one another: an observer guards
/// its own state.
class DownloadObserver {
 public:
  virtual ~DownloadObserver() = default;

  /// The run starts with count tracks. Owner thread.
  virtual void RunStarted(std::size_t count) { (void)count; }
  /// Track index (0-based, in run order) starts. Any worker.
  virtual void TrackStarted(std::size_t index, const Text& trackId) { (void)index, (void)trackId; }
  /// Track index has its title (from its description). Any worker.
  virtual void TrackTitled(std::size_t index, const Text& title) { (void)index, (void)title; }
  /// Track index's audio file holds bytes of total (-1 while unknown). Any worker, many times a
  /// second: keep it short.
  virtual void TrackProgress(std::size_t index, std::int64_t bytes, std::int64_t total) {
    (void)index, (void)bytes, (void)total;
  }
  /// Track index ended. Owner thread, in track order, right after its console line.
  virtual void TrackEnded(std::size_t index, const TrackEnd& end) { (void)index, (void)end; }
  /// The owner is about to write to stdout (BeforeConsoleWrite) or has written and flushed it
  /// (AfterConsoleWrite): a display sharing the terminal clears itself and draws again.
  virtual void BeforeConsoleWrite() {}
  virtual void AfterConsoleWrite() {}
  /// True: each track's console line is written whole when the track ends, instead of its title
  /// part as soon as its description arrives (the bytes are the same).
  virtual bool WantsWholeLines() const { return false; }
  /// The run is over: its closing line is written. Owner thread.
  virtual void RunEnded(int saved, int failed, int skipped) {
    (void)saved, (void)failed, (void)skipped;
  }
};

/// Adds an observer of every later download run of this process (not owned; it must outlive
/// them). Not thread-safe: call before the dialogue starts.
void AddDownloadObserver(DownloadObserver& observer);
/// Removes every observer (tests).
void ClearDownloadObservers();

}  // namespace quellora
