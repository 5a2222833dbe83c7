// One track's whole job, description then audio, with retries: the part of the album engine
// that runs on a worker thread. What it returns is a value the committing thread takes in track
// order (app/track_download.cpp gives the final file name and writes the console line).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "runtime/host_gate.h"
#include "runtime/outcome.h"
#include "runtime/pending_file.h"
#include "runtime/retry_policy.h"
#include "runtime/text.h"

namespace quellora {

/// What became of one track.
struct TrackResult {
  Text trackId;
  /// The title from the description (program code page); empty when it never arrived.
  Text title;
  /// Saved, or failed with its reason (tries suffix included).
  Outcome outcome;
  /// When saved: the album folder, and the audio, whole, in a pending file there.
  std::filesystem::path folder;
  std::optional<PendingFile> audio;
};

/// Fetches tracks for one album run. One object is shared by every worker: its retry policy is
/// immutable and its host gate thread-safe, so Fetch may run on many threads at once. The
/// transfers themselves run on each calling thread's own libcurl handles (runtime/download.h,
/// http/web_fetch.h) under the transfer policy in force.
class TrackDownloader {
 public:
  /// origin: the service origin the description addresses are built from.
  TrackDownloader(Text origin, RetryPolicy policy);
  TrackDownloader(const TrackDownloader&) = delete;
  TrackDownloader& operator=(const TrackDownloader&) = delete;

  /// Called with the title as soon as the description is read, before the audio starts.
  using TitleKnown = std::function<void(const Text& title)>;

  /// The description of "/tracks/" + id + ".json" (retried), then its audio into a pending file
  /// in the album folder under outputFolder (retried, a cut body continued with Range). Never
  /// throws; an interrupt ends it with "interrupted".
  TrackResult Fetch(const Text& trackId, const std::filesystem::path& outputFolder,
                    const TitleKnown& titleKnown);

 private:
  Outcome FetchAudio(const Text& playPath, const std::filesystem::path& folder,
                     TrackResult& result);

  Text origin_;
  RetryPolicy policy_;
  HostGate gate_;
};

}  // namespace quellora
