// The audio downloads of one run: each a resumable GET (http/download.h) on a libcurl handle of
// the client's own. Under the default limits each is an HTTP/1.0 request on a connection of its
// own; with limits that keep audio connections (TransferPolicy::audioKeepsConnections) each
// handle keeps its connection alive for the next download it runs, so the client holds at most
// one connection to a host per download it runs at once.
#pragma once

#include <filesystem>
#include <memory>

#include "http/download.h"
#include "http/transfer_policy.h"
#include "runtime/text.h"

namespace quellora {

/// Owns the handles of the audio downloads: one is lent to each Download in progress (so there
/// are at most as many as Download calls run at once) and taken back for the next, and all are
/// cleaned up with the object. Download may run on many threads at once.
class AudioClient {
 public:
  /// limits: the limits of every download (connect time-out, file limit, stall rule).
  explicit AudioClient(TransferPolicy limits = GetTransferPolicy());
  AudioClient(const AudioClient&) = delete;
  AudioClient& operator=(const AudioClient&) = delete;
  ~AudioClient();

  /// HttpDownloadResumable (http/download.h) under the client's limits; progress, when given,
  /// is told how the file grows.
  Outcome Download(const Text& address, const std::filesystem::path& file, ResumePoint& resume,
                   const DownloadProgress& progress = {});

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
  TransferPolicy limits_;
};

}  // namespace quellora
