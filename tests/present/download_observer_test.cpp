// What a download run tells its observers: every track's start, title, progress and end, ends in
// track order on the calling thread; and the transcript it makes of them, the same bytes whether
// it writes each line whole (a display shares the terminal) or its title part first.
#include "engine/download_observer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/download_run.h"
#include "present/transcript.h"
#include "runtime/console.h"
#include "support/album_site.h"
#include "support/scratch_folder.h"

namespace quellora {
namespace {

using testing::AlbumSite;
using testing::AudioBytes;
using testing::ScratchFolder;
using testing::SiteAnswer;
using testing::TrackJson;

class RecordingObserver : public DownloadObserver, public ConsoleShare {
 public:
  void RunStarted(const std::vector<int>& positions) override {
    Log("run " + std::to_string(positions.size()));
    this->positions = positions;
  }
  void TrackStarted(std::size_t index, const Text& id,
                    std::chrono::system_clock::time_point) override {
    std::lock_guard lock(mutex_);
    started.push_back(std::to_string(index) + ":" + id);
  }
  void TrackTitled(std::size_t index, const TrackTitle& title) override {
    std::lock_guard lock(mutex_);
    titled.push_back(std::to_string(index) + ":" + title.text);
  }
  void TrackProgress(std::size_t index, std::int64_t bytes, std::int64_t total) override {
    std::lock_guard lock(mutex_);
    if (index >= lastProgress.size()) lastProgress.resize(index + 1, {-2, -2});
    EXPECT_GE(bytes, lastProgress[index].first) << "progress went back for track " << index;
    lastProgress[index] = {bytes, total};
  }
  void TrackHeading(std::size_t index, const TrackTitle& title) override {
    Log("heading " + std::to_string(index) + " " + title.text);
  }
  void TrackEnded(std::size_t index, const TrackEnd& end) override {
    EXPECT_EQ(std::this_thread::get_id(), owner_);
    ends.push_back(end);
    Log("end " + std::to_string(index));
  }
  void BeforeConsoleWrite() override { Log("before"); }
  void AfterConsoleWrite() override { Log("after"); }
  void RunEnded(const DownloadTally& tally) override {
    Log("ended " + std::to_string(tally.saved) + " " + std::to_string(tally.failed) + " " +
        std::to_string(tally.skipped));
  }

  std::vector<int> positions;
  std::vector<std::string> calls;  // owner-thread calls, in order
  std::vector<std::string> started;
  std::vector<std::string> titled;
  std::vector<std::pair<std::int64_t, std::int64_t>> lastProgress;
  std::vector<TrackEnd> ends;

 private:
  void Log(const std::string& call) {
    EXPECT_EQ(std::this_thread::get_id(), owner_);
    calls.push_back(call);
  }
  std::thread::id owner_ = std::this_thread::get_id();
  std::mutex mutex_;
};

class DownloadObserverTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    settings.origin = site.Origin();
    settings.outputFolder = out.path();
    settings.jobs = 2;
    settings.retries = {0, 0.0};
    Serve("1", "One", AudioBytes(300000, 1));
    Serve("2", "Two", "");
    site.Set("/audio/2.mp3", SiteAnswer{404, "gone", "text/plain", 0, {}, {}});
    Serve("3", "Three", AudioBytes(70, 3));
  }
  void Serve(const std::string& id, const std::string& title, const std::string& audio) {
    site.Set("/tracks/" + id + ".json",
             TrackJson(site.Origin() + "/audio/" + id + ".mp3", "A", title), "application/json");
    if (!audio.empty()) site.Set("/audio/" + id + ".mp3", audio, "audio/mpeg");
  }
  // The run as the program makes it: the transcript first, then the observer; with whole lines
  // the observer is the display that shares the terminal.
  std::string Run(RecordingObserver& observer, bool wholeLines) {
    Transcript transcript(wholeLines ? &observer : nullptr);
    ObserverList observers;
    observers.Add(transcript);
    observers.Add(observer);
    ::testing::internal::CaptureStdout();
    const DownloadTally tally = DownloadTracks(settings, {{4, "1"}, {5, "2"}, {7, "3"}}, observers);
    StandardConsole().Flush();
    EXPECT_EQ(tally.saved, 2);
    EXPECT_EQ(tally.failed, 1);
    return ::testing::internal::GetCapturedStdout();
  }

  AlbumSite site;
  ScratchFolder out;
  DownloadSettings settings;
};

TEST_P(DownloadObserverTest, HearsEveryTrackAndEndsInOrder) {
  RecordingObserver observer;
  const std::string transcript = Run(observer, GetParam());
  EXPECT_EQ(
      transcript,
      "正在下载：One    完成\r\n正在下载：Two    失败：HTTP 404\r\n正在下载：Three    完成\r\n"
      "\r\n提示信息：已保存2条声音，失败1条\r\n");

  std::sort(observer.started.begin(), observer.started.end());
  EXPECT_EQ(observer.started, (std::vector<std::string>{"0:1", "1:2", "2:3"}));
  std::sort(observer.titled.begin(), observer.titled.end());
  EXPECT_EQ(observer.titled, (std::vector<std::string>{"0:One", "1:Two", "2:Three"}));
  ASSERT_GE(observer.lastProgress.size(), 1u);
  EXPECT_EQ(observer.lastProgress[0], (std::pair<std::int64_t, std::int64_t>{300000, 300000}));

  ASSERT_EQ(observer.ends.size(), 3u);
  EXPECT_EQ(observer.ends[0].kind, TrackEnd::Kind::kSaved);
  EXPECT_EQ(observer.ends[0].file, out.path() / "A" / "One.MP3");
  EXPECT_EQ(observer.ends[0].bytes, 300000);
  EXPECT_EQ(observer.ends[0].tries, 1);
  EXPECT_EQ(observer.ends[1].kind, TrackEnd::Kind::kFailed);
  EXPECT_EQ(observer.ends[1].reason, "HTTP 404");
  EXPECT_EQ(observer.ends[1].title.text, "Two");
  EXPECT_EQ(observer.ends[1].title.utf8, "Two");
  EXPECT_TRUE(observer.ends[1].file.empty());
  EXPECT_EQ(observer.ends[2].bytes, 70);

  // The run names each track's album position once.
  EXPECT_EQ(observer.positions, (std::vector<int>{4, 5, 7}));
  const std::vector<std::string>& calls = observer.calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "run 3");
  EXPECT_EQ(calls.back(), "ended 2 1 0");
  std::vector<std::string> ends;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].rfind("heading ", 0) == 0) {
      // A heading comes before its own track's end and after the end of the track before.
      const std::size_t index = std::stoul(calls[i].substr(8));
      EXPECT_EQ(ends.size(), index) << calls[i];
    }
    if (calls[i].rfind("end ", 0) != 0) continue;
    ends.push_back(calls[i]);
    if (GetParam()) {
      // Each end follows its own console line, written whole between the display's calls.
      ASSERT_GE(i, 2u);
      EXPECT_EQ(calls[i - 1], "after");
      EXPECT_EQ(calls[i - 2], "before");
    }
  }
  EXPECT_EQ(ends, (std::vector<std::string>{"end 0", "end 1", "end 2"}));
  // Whole lines: one write per track line and one for the closing line; otherwise the display
  // is not told at all.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "before"), GetParam() ? 4 : 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, DownloadObserverTest, ::testing::Bool());

}  // namespace
}  // namespace quellora
