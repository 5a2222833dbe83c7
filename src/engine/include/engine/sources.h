// Where the album engine's bytes come from: pages and track descriptions (PageSource), and the
// audio (AudioSource). The program runs on the real ones over HTTP; tests hand the engine sources
// of their own, so a run can be driven without opening a socket.
#pragma once

#include <filesystem>
#include <string_view>

#include "engine/page_source.h"
#include "http/audio_client.h"
#include "http/download.h"
#include "runtime/text.h"

namespace quellora {

/// Pages and track descriptions. Implementations are called from many workers at once.
class PageSource {
 public:
  virtual ~PageSource() = default;
  /// One try at the page at address (see FetchPage).
  virtual PageRead Page(std::string_view address) = 0;
  /// One try at the track description at address (see FetchPage).
  virtual PageRead Description(std::string_view address) = 0;
};

/// The audio downloads. Implementations are called from many workers at once.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  /// One try at the audio at address into file, continuing what resume says is in place (the
  /// contract of HttpDownloadResumable in http/download.h).
  virtual Outcome Download(const Text& address, const std::filesystem::path& file,
                           ResumePoint& resume, const DownloadProgress& progress) = 0;
};

/// The program's pages and descriptions: FetchPage, WebFetch underneath. Holds no state.
class WebPageSource : public PageSource {
 public:
  PageRead Page(std::string_view address) override { return FetchPage(address); }
  PageRead Description(std::string_view address) override { return FetchPage(address); }
};

/// The program's audio: an AudioClient under the given limits.
class HttpAudio : public AudioSource {
 public:
  explicit HttpAudio(TransferPolicy limits = GetTransferPolicy()) : client_(limits) {}
  Outcome Download(const Text& address, const std::filesystem::path& file, ResumePoint& resume,
                   const DownloadProgress& progress) override {
    return client_.Download(address, file, resume, progress);
  }

 private:
  AudioClient client_;
};

}  // namespace quellora
