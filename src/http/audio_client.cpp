/*
 * Runs resumable downloads on a pool of reusable libcurl handles: Download borrows one, runs the
 * transfer under the client's limits, then puts the handle back for the next call.
 */
#include "http/audio_client.h"

#include <mutex>
#include <utility>
#include <vector>

#include "audio_download.h"
#include "curl_handle.h"

namespace quellora {

struct AudioClient::Handles {
  std::mutex mutex;
  std::vector<CurlEasy> idle;

  CurlEasy Borrow() {
    std::lock_guard lock(mutex);
    // When the pool is empty a new handle is made, so concurrent downloads never share one.
    if (idle.empty()) return CurlEasy();
    CurlEasy handle = std::move(idle.back());
    idle.pop_back();
    return handle;
  }

  void Return(CurlEasy handle) {
    // A handle that holds nothing is dropped instead of pooled.
    if (!handle) return;
    std::lock_guard lock(mutex);
    idle.push_back(std::move(handle));
  }
};

AudioClient::AudioClient(TransferPolicy limits)
    : handles_(std::make_unique<Handles>()), limits_(limits) {}

AudioClient::~AudioClient() = default;

Outcome AudioClient::Download(const Text& address, const std::filesystem::path& file,
                              ResumePoint& resume, const DownloadProgress& progress) {
  CurlEasy handle = handles_->Borrow();
  Outcome result = HttpDownloadResumable(handle, limits_, address, file, resume, progress);
  handles_->Return(std::move(handle));
  return result;
}

}  // namespace quellora
