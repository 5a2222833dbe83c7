// A download run whose tracks are added while it goes on: the added tracks download at once, yet
// nothing is told before Finish, which tells RunStarted first and then every track in order; a
// run dropped unfinished after an interrupt tells nothing and leaves no temporary file.
#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "call_log.h"
#include "engine/download_run.h"
#include "fake_sources.h"
#include "support/interrupt_reset.h"
#include "support/scratch_folder.h"

namespace quellora {
namespace {

using testing::AudioTry;
using testing::FakeAudio;
using testing::FakePages;
using testing::ReadAll;

// Writes the run's starts and ends as lines, and keeps the files of the tracks that ended.
class RunLog : public testing::CallLog {
 public:
  void TrackEnded(std::size_t index, const TrackEnd& end) override {
    Log("ended " + std::to_string(index) + " " + end.trackId);
    std::lock_guard lock(mutex_);
    files.push_back(end.file);
  }
  void RunEnded(const DownloadTally&) override { Log("end"); }
  std::vector<std::filesystem::path> files;
};

class StreamedRun : public testing::InterruptReset {
 protected:
  void SetUp() override {
    InterruptReset::SetUp();
    settings.origin = testing::kOrigin;
    settings.outputFolder = out.path();
    settings.jobs = 2;
    settings.retries = {0, 0.0};
  }

  testing::ScratchFolder out;
  DownloadSettings settings;
  FakePages pages;
  FakeAudio audio;
  RunLog log;
};

TEST_F(StreamedRun, AddedTracksDownloadBeforeFinishWhichTellsThemInOrder) {
  for (const char* id : {"1", "2", "5"}) {
    pages.Track(id, std::string("T") + id);
    audio.Script(id, std::string("audio ") + id, {{}});
  }
  std::optional<DownloadTally> tally;
  {
    DownloadRun run(settings, log, {&pages, &audio});
    run.Add({{1, "1"}, {2, "2"}});
    // The first track's audio is asked for while the list is still open; nothing is told yet.
    ASSERT_TRUE(audio.WaitForCall("1"));
    EXPECT_TRUE(log.Lines().empty());
    run.Add({});
    run.Add({{5, "5"}});
    tally = run.Finish(7);
  }
  EXPECT_EQ(tally->saved, 3);
  const std::vector<std::string> lines = log.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "run 1 2 5");
  EXPECT_EQ(lines.back(), "end");
  std::vector<std::string> ended;
  for (const std::string& line : lines) {
    if (line.rfind("ended", 0) == 0) ended.push_back(line);
  }
  EXPECT_EQ(ended, (std::vector<std::string>{"ended 0 1", "ended 1 2", "ended 2 5"}));
  ASSERT_EQ(log.files.size(), 3u);
  EXPECT_EQ(ReadAll(log.files[2]), "audio 5");
  EXPECT_EQ(log.files[0].filename(), "T1.MP3");
}

TEST_F(StreamedRun, MoreTracksThanMayWaitForTheOwnerAllEndOnceFinished) {
  constexpr int kTracks = 300;  // more than the run lets start ahead of the owner
  std::vector<RunTrack> tracks;
  for (int n = 1; n <= kTracks; ++n) {
    const std::string id = std::to_string(n);
    pages.Track(id, "T" + id);
    audio.Script(id, "audio " + id, {{}});
    tracks.push_back({n, id});
  }
  DownloadRun run(settings, log, {&pages, &audio});
  run.Add(tracks);
  ASSERT_TRUE(audio.WaitForCall("1"));
  const DownloadTally tally = run.Finish();
  EXPECT_EQ(tally.saved, kTracks);
  ASSERT_EQ(log.files.size(), static_cast<std::size_t>(kTracks));
  EXPECT_EQ(ReadAll(log.files.back()), "audio 300");
}

TEST_F(StreamedRun, ARunDroppedAfterAnInterruptTellsNothingAndLeavesNoTemporaryFile) {
  for (const char* id : {"1", "2", "3"}) {
    pages.Track(id, id);
    audio.Script(id, "x", {{AudioTry::Kind::kUntilStopped}});
  }
  {
    DownloadRun run(settings, log, {&pages, &audio});
    run.Add({{1, "1"}, {2, "2"}, {3, "3"}});
    ASSERT_TRUE(audio.WaitForCall("1"));
    SetInterruptSignal(SIGINT);
  }
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(testing::FilesBelow(out.path()).empty());
}

}  // namespace
}  // namespace quellora
