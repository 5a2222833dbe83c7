// The events file (--events): one JSON line per event of the run (event_lines.h), written and
// flushed as each happens, so a reader following the file sees every event at once.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/download_observer.h"

namespace quellora {

/// Hears the dialogue's steps and the download; thread-safe.
class EventLog final : public DownloadObserver {
 public:
  /// Creates (or empties) the file. nullptr when it cannot be opened for writing; error then says
  /// why.
  static std::unique_ptr<EventLog> Create(const std::filesystem::path& file, std::string& error);
  ~EventLog() override;
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  void AlbumsListed(const std::vector<AlbumListing>& albums) override;
  void AlbumChosen(int index, const Text& name, int trackCount) override;
  /// Learns which album positions the run's tracks have (those --tracks chose, in order).
  void RunStarted(const std::vector<int>& positions) override;
  void TrackStarted(std::size_t index, const Text& trackId) override;
  void TrackEnded(std::size_t index, const TrackEnd& end) override;
  /// Keeps the run's tally for the closing event.
  void RunEnded(const DownloadTally& tally) override;
  /// The closing event, once the exit code is known, with the tally of the run (zeros when no
  /// download ran); written in every run that got this far.
  void ProcessEnded(int exitCode);

 private:
  explicit EventLog(std::FILE* file) : file_(file) {}
  int Position(std::size_t index);
  void Write(const std::string& line);

  std::mutex mutex_;
  std::FILE* file_;
  // The album position of each track of the current run, by its run index.
  std::vector<int> positions_;
  DownloadTally tally_;
};

}  // namespace quellora
