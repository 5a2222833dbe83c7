// One track's whole job, description then audio, with retries: the part of the album engine
// that runs on a worker thread. What it returns is a value the committing thread takes in track
// order (app/track_download.cpp gives the final file name and writes the console line).
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "runtime/curl_handle.h"
#include "runtime/download.h"
#include "runtime/host_gate.h"
#include "runtime/outcome.h"
#include "runtime/pending_file.h"
#include "runtime/retry_policy.h"
#include "runtime/text.h"
#include "runtime/transfer_policy.h"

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

/// Fetches tracks for one album run. One object is shared by every worker and owns what they
/// share: the retry policy (immutable), the host gate, the limits of the audio transfers, and
/// the libcurl handles of the audio downloads, one lent to each Fetch in progress (so at most as
/// many as Fetch calls run at once) and cleaned up with the object. Fetch may run on many
/// threads at once. Descriptions go through WebFetch (http/web_fetch.h), whose kept-alive
/// connections are shared by the whole program.
class TrackDownloader {
 public:
  /// origin: the service origin the description addresses are built from.
  TrackDownloader(Text origin, RetryPolicy policy, TransferPolicy limits = GetTransferPolicy());
  TrackDownloader(const TrackDownloader&) = delete;
  TrackDownloader& operator=(const TrackDownloader&) = delete;

  /// Called with the title as soon as the description is read, before the audio starts.
  using TitleKnown = std::function<void(const Text& title)>;

  /// The description of "/tracks/" + id + ".json" (retried), then its audio into a pending file
  /// in the album folder under outputFolder (retried, a cut body continued with Range). Never
  /// throws; an interrupt ends it with "interrupted".
  TrackResult Fetch(const Text& trackId, const std::filesystem::path& outputFolder,
                    const TitleKnown& titleKnown, const DownloadProgress& progress = {});

 private:
  Outcome FetchAudio(const Text& playPath, const std::filesystem::path& folder, TrackResult& result,
                     const DownloadProgress& progress);
  CurlEasy BorrowHandle();
  void ReturnHandle(CurlEasy handle);

  Text origin_;
  RetryPolicy policy_;
  TransferPolicy limits_;
  HostGate gate_;
  std::mutex mutex_;
  std::vector<CurlEasy> idleHandles_;
};

}  // namespace quellora
