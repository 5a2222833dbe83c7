// Sources a download run's tests hold: descriptions and audio come from memory, scripted per
// track, so a run is driven without opening a socket.
#pragma once

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sources.h"
#include "runtime/codepage.h"
#include "runtime/interrupt.h"
#include "support/album_site.h"

namespace quellora::testing {

namespace fs = std::filesystem;

inline constexpr const char* kOrigin = "http://service.test";

inline std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FakePages : public PageSource {
 public:
  void Track(const std::string& id, const std::string& title) {
    descriptions_[std::string(kOrigin) + "/tracks/" + id + ".json"] =
        FromUtf8(TrackJson("http://media.test/" + id + ".mp3", "Album", title));
  }
  PageRead Page(std::string_view) override { return {Text(), Outcome::Done()}; }
  PageRead Description(std::string_view address) override {
    PageRead answer;
    const auto found = descriptions_.find(std::string(address));
    if (found == descriptions_.end()) {
      answer.outcome = Outcome::HttpFailure(404);
    } else {
      answer = {found->second, Outcome::Done()};
    }
    return answer;
  }

 private:
  std::map<std::string, Text> descriptions_;
};

// One scripted try of an audio download.
struct AudioTry {
  // kUntilStopped: a transfer that moves nothing until the run is stopped, then ends as
  // interrupted.
  enum class Kind { kWhole, kStatus, kCut, kInterrupt, kUntilStopped } kind = Kind::kWhole;
  long status = 0;
  // kCut: how many bytes of the audio arrive before the break.
  std::size_t cutAt = 0;
};

class FakeAudio : public AudioSource {
 public:
  void Script(const std::string& id, std::string bytes, std::vector<AudioTry> tries) {
    std::lock_guard lock(mutex_);
    const std::string address = "http://media.test/" + id + ".mp3";
    bytes_[address] = std::move(bytes);
    tries_[address] = std::deque<AudioTry>(tries.begin(), tries.end());
  }
  Outcome Download(const Text& address, const fs::path& file, ResumePoint& resume,
                   const DownloadProgress&) override {
    std::string bytes;
    AudioTry step;
    {
      std::lock_guard lock(mutex_);
      calls_[address].push_back(resume.length);
      called_.notify_all();
      bytes = bytes_[address];
      if (!tries_[address].empty()) {
        step = tries_[address].front();
        tries_[address].pop_front();
      }
    }
    return Play(step, bytes, file, resume);
  }
  // Waits (a generous while at most, so a failing test ends) until id's audio has been asked
  // for; whether it was.
  bool WaitForCall(const std::string& id) {
    std::unique_lock lock(mutex_);
    return called_.wait_for(lock, std::chrono::seconds(30),
                            [&] { return !calls_["http://media.test/" + id + ".mp3"].empty(); });
  }
  // The resume lengths each try of address started from.
  std::vector<std::int64_t> Calls(const std::string& id) {
    std::lock_guard lock(mutex_);
    return calls_["http://media.test/" + id + ".mp3"];
  }

 private:
  static Outcome Play(const AudioTry& step, const std::string& bytes, const fs::path& file,
                      ResumePoint& resume) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (step.kind == AudioTry::Kind::kStatus) {
      return Outcome::HttpFailure(step.status, "", "HTTP " + std::to_string(step.status));
    }
    if (step.kind == AudioTry::Kind::kInterrupt || step.kind == AudioTry::Kind::kUntilStopped) {
      if (step.kind == AudioTry::Kind::kInterrupt) {
        SetInterruptSignal(SIGINT);
      } else {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait(lock, InterruptToken(), [] { return false; });
      }
      return Outcome::Failure(FailureKind::kInterrupted, "interrupted");
    }
    // What is in place stays; the rest of the version follows it.
    const std::size_t end = step.kind == AudioTry::Kind::kCut ? step.cutAt : bytes.size();
    std::ofstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(resume.length);
    out.write(bytes.data() + resume.length, static_cast<std::streamsize>(end - resume.length));
    resume = ResumePoint{static_cast<std::int64_t>(end), "\"v1\"", size};
    Outcome result = Outcome::Done();
    result.status = 200;
    result.etag = "\"v1\"";
    if (step.kind == AudioTry::Kind::kCut) result.Fail(FailureKind::kCutShort, "body cut short");
    return result;
  }

  std::mutex mutex_;
  std::condition_variable called_;
  std::map<std::string, std::string> bytes_;
  std::map<std::string, std::deque<AudioTry>> tries_;
  std::map<std::string, std::vector<std::int64_t>> calls_;
};

}  // namespace quellora::testing
