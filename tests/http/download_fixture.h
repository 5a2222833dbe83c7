// What the tests of the download forms share: a fixture that runs each test without proxy
// variables and with short limits, and small helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http/download.h"
#include "http/transfer_policy.h"
#include "runtime/codepage.h"
#include "runtime/interrupt.h"
#include "support/memory_probe.h"
#include "support/proxy_variables.h"
#include "support/raw_http_server.h"
#include "support/recording_server.h"
#include "support/scratch_folder.h"
#include "support/socket_servers.h"

namespace quellora::download_testing {

using testing::ResidentBytes;

namespace fs = std::filesystem;
using testing::RawHttpServer;
using testing::RawReply;
using testing::RawRequest;
using testing::ReadWholeFile;
using testing::RecordingServer;
using testing::ScratchFolder;
using testing::ScriptedSocketServer;
using testing::SilentListener;
using testing::WriteWholeFile;

constexpr std::size_t kSize = 200u * 1024 * 1024;
constexpr std::size_t kChunk = 64 * 1024;

inline std::string AsString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline Text Gb(const fs::path& path) {
  return FromUtf8(path.string());
}

inline int EntryCount(const fs::path& folder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

// Every test starts without proxy variables and with short limits, and gets back the
// environment and limits it found.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPolicy_ = GetTransferPolicy();
    TransferPolicy policy = savedPolicy_;
    policy.connectTimeout = std::chrono::milliseconds(3000);
    policy.rateWindow = std::chrono::seconds(2);
    SetTransferPolicy(policy);
  }
  void TearDown() override {
    SetTransferPolicy(savedPolicy_);
    SetInterruptSignal(0);
  }

 private:
  testing::WithoutProxyVariables proxies_;
  TransferPolicy savedPolicy_;
};

// A server with a few fixed answers.
inline RecordingServer MakeSite() {
  return RecordingServer([](const httplib::Request& request, httplib::Response& response) {
    if (request.path == "/ok") {
      response.set_content(std::string("body\0with nul", 13), "audio/mpeg");
    } else if (request.path == "/old") {
      response.set_redirect("/ok");
    } else {
      response.status = 404;
      response.set_content("<html><body>not here</body></html>", "text/html");
    }
  });
}

}  // namespace quellora::download_testing
