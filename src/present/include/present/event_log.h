// The events file (--events): one JSON line per event of the run (event_lines.h), each written
// with one write as it happens, so a reader following the file sees every event at once.
//
// A write that fails (a full disk) is not retried and nothing is written after it: the file keeps
// the events before it, and Failure() says what happened, for the run to report once and end with
// kExitEventsFailed. The run itself goes on.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/download_observer.h"
#include "runtime/file_descriptor.h"

namespace quellora {

/// Hears the dialogue's steps and the download; thread-safe.
class EventLog final : public DownloadObserver {
 public:
  /// Creates (or empties) the file. nullptr when it cannot be opened for writing; error then says
  /// why.
  static std::unique_ptr<EventLog> Create(const std::filesystem::path& file, std::string& error);
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  void AlbumsListed(const std::vector<AlbumListing>& albums) override;
  void AlbumChosen(const ChosenAlbum& album) override;
  /// Learns which album positions the run's tracks have (those --tracks chose, in order).
  void RunStarted(const std::vector<int>& positions) override;
  void TrackStarted(std::size_t index, const Text& trackId,
                    std::chrono::system_clock::time_point at) override;
  void TrackEnded(std::size_t index, const TrackEnd& end) override;
  /// Adds the run's tally to the one of the closing event (a process runs one download per
  /// album).
  void RunEnded(const DownloadTally& tally) override;
  /// The closing event, once the exit code is known, with the tallies of the runs added (zeros
  /// when no download ran); written in every process that got this far.
  void ProcessEnded(int exitCode);

  /// The first failed write, for stderr: "cannot write the events file "<file>": <reason>"; empty
  /// while every write succeeded.
  std::string Failure();

 private:
  EventLog(FileDescriptor file, std::filesystem::path path)
      : file_(std::move(file)), path_(std::move(path)) {}
  int Position(std::size_t index);
  void Write(const std::string& line);

  std::mutex mutex_;
  FileDescriptor file_;
  const std::filesystem::path path_;
  int error_ = 0;  // errno of the first failed write; nothing is written after it
  // The album position of each track of the current run, by its run index.
  std::vector<int> positions_;
  DownloadTally tally_;  // of every run so far
};

}  // namespace quellora
