// The download of an album's chosen tracks: per track its JSON description, then its audio saved
// in the album folder, on a pool of worker threads, told to an observer in track order.
//
// With jobs above 1 the pool has twice that many workers: jobs download audio, in track order,
// while up to jobs more fetch their descriptions ahead. With one job a single worker goes
// description, audio, next description.
//
// A track counts as saved only when its audio answered 2xx and arrived whole; the audio streams
// into a pending file in the album folder that takes its final name only then (TrackNames, in
// track order, so names and " (2)" numbering are those of a one-at-a-time run), so a failed
// download leaves an earlier file of that name as it was. With an archive, the saved file is
// recorded once it has its final name.
//
// A run may start before its list of tracks is complete (DownloadRun): tracks are added while
// the album's pages are still read, their descriptions and audio start at once, and the owner
// tells the observer RunStarted and every track in order only once the list is closed (Finish).
// Until then the workers' observer calls are kept, and told in their order after RunStarted.
//
// After an interrupt no further track starts, the tracks under way fail with "interrupted" (their
// transfers stop and their pending files go, or stay as partial files with an archive), every
// track that finished is still told in order, and the run ends as usual.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/download_observer.h"
#include "engine/output_template.h"
#include "engine/sources.h"
#include "http/retry_policy.h"
#include "runtime/text.h"

namespace quellora {

class DownloadArchive;

/// What a run needs from the command line (and, last, what the dialogue knows of the album).
struct DownloadSettings {
  /// The service origin the description addresses are built from.
  Text origin;
  /// Where album folders go (absolute); empty means the current folder.
  std::filesystem::path outputFolder;
  /// Tracks whose audio downloads at the same time, from 1.
  int jobs = 4;
  RetrySettings retries;
  /// Not owned; nullptr for none. Tracks it lists as saved are skipped without a request.
  DownloadArchive* archive = nullptr;
  /// Skip a track whose file is already there and not empty (after its description).
  bool skipExisting = false;
  /// Where each track goes below the output folder (--output-template).
  OutputTemplate output;
  /// Write each album folder's playlist at the end of the run (--playlist): engine playlist.h.
  bool playlist = false;
  /// Write each saved track's ID3v2.4 tag (--tags): title, album, "n/count", publisher as artist.
  bool tags = false;
  /// The album's publisher as listed and its number of tracks (all of them, chosen or not), for
  /// the template; a count of 0 means the number of tracks run.
  Text albumPublisher;
  int albumTrackCount = 0;
};

/// One track of the run: its position in the album's collected track list (from 1) and its id.
struct RunTrack {
  int position = 0;
  Text id;
};

/// Where a run's descriptions and audio come from; nullptr means the program's own (a
/// WebPageSource, an HttpAudio under the transfer policy in force; its audio connections are kept
/// alive unless the run has one job and no retries, which keeps each audio file's own HTTP/1.0
/// request on a fresh connection). Not owned.
struct DownloadSources {
  PageSource* pages = nullptr;
  AudioSource* audio = nullptr;
};

/// A download run whose tracks are added while it goes on: each added track starts at once on the
/// run's workers, in order; Finish closes the list and does the owner's part. Add and Finish
/// come from the owner's thread.
class DownloadRun {
 public:
  /// A run with no track yet; its workers wait for tracks.
  DownloadRun(DownloadSettings settings, DownloadObserver& observer, DownloadSources sources = {});
  /// Unless finished: no further track starts; the tracks under way end (their transfers stop
  /// once interrupted), and nothing of the run is told: its results are dropped, with their
  /// pending files.
  ~DownloadRun();
  DownloadRun(const DownloadRun&) = delete;
  DownloadRun& operator=(const DownloadRun&) = delete;

  /// Adds tracks after those added before (their positions ascending); they start at once.
  void Add(const std::vector<RunTrack>& tracks);
  /// Closes the list: tells the observer RunStarted, every track in order as it ends, and
  /// RunEnded, and returns how the tracks ended. albumTrackCount is the album's number of tracks
  /// (for the playlist's template fields); 0 means the number of tracks added.
  DownloadTally Finish(int albumTrackCount = 0);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Downloads tracks in order and tells observer every step; returns how they ended. Runs on the
/// calling thread (the owner) plus its workers; the observer's owner-thread calls come from here.
DownloadTally DownloadTracks(const DownloadSettings& settings, const std::vector<RunTrack>& tracks,
                             DownloadObserver& observer, DownloadSources sources = {});

}  // namespace quellora
