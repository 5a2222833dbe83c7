// An observer for the run tests that writes the calls it hears as lines ("run 1 2",
// "started 0 a"), from the owner and the workers alike; a test's own log adds the calls it
// follows. Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/download_observer.h"

namespace quellora::testing {

class CallLog : public DownloadObserver {
 public:
  void RunStarted(const std::vector<int>& positions) override {
    std::string line = "run";
    for (const int position : positions) line += " " + std::to_string(position);
    Log(line);
  }
  void TrackStarted(std::size_t index, const Text& trackId,
                    std::chrono::system_clock::time_point) override {
    Log("started " + std::to_string(index) + " " + trackId);
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 protected:
  void Log(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  /// Guards the lines, and what a derived log keeps beside them.
  std::mutex mutex_;

 private:
  std::vector<std::string> lines_;
};

}  // namespace quellora::testing
