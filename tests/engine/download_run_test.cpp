// A download run against sources the test holds: descriptions and audio come from memory, so the
// run's retries, resumes, names, interrupts and skips are driven without opening a socket.
#include "engine/download_run.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fake_sources.h"
#include "support/album_site.h"
#include "support/interrupt_reset.h"
#include "support/scratch_folder.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;
using testing::AudioBytes;
using testing::AudioTry;
using testing::FakeAudio;
using testing::FakePages;
using testing::kOrigin;
using testing::ReadAll;
using testing::ScratchFolder;

// Records every TrackEnd the run reports, in report order, and can stop the run from inside the
// observer.
class Ends : public DownloadObserver {
 public:
  void TrackEnded(std::size_t, const TrackEnd& end) override {
    ends.push_back(end);
    // As the transcript's standard console does when a line cannot be written.
    if (stopAfterFirstEnd) StopRun();
  }
  // Emptied by Run, so a test that runs twice reads only the second run's ends.
  std::vector<TrackEnd> ends;
  // While set, StopRun is called on every end; the first end is the one that stops the run.
  bool stopAfterFirstEnd = false;
};

class FakeSourcesRun : public testing::InterruptReset {
 protected:
  // The base SetUp goes first. Settings use one job so tracks go in order, and three retries
  // unless a test changes them.
  void SetUp() override {
    InterruptReset::SetUp();
    settings.origin = kOrigin;
    settings.outputFolder = out.path();
    settings.jobs = 1;
    settings.retries = {3, 0.0};
  }
  // The fake pages and audio are passed as the run's sources, so no network is used.
  DownloadTally Run(const std::vector<RunTrack>& tracks) {
    observer.ends.clear();
    return DownloadTracks(settings, tracks, observer, {&pages, &audio});
  }

  ScratchFolder out;
  DownloadSettings settings;
  FakePages pages;
  FakeAudio audio;
  Ends observer;
};

// Track 1 gets a 503 and then the whole file, so two tries. Track 2 gets a 404 and fails. Track 3
// breaks after 4000 bytes and then resumes. Track 4 shares track 1's title. Result: 3 saved, 1
// failed.
TEST_F(FakeSourcesRun, SavesFailsRetriesResumesAndNumbersInTrackOrder) {
  const std::string one = AudioBytes(5000, 1);
  const std::string cut = AudioBytes(9000, 3);
  const std::string again = AudioBytes(700, 4);
  pages.Track("1", "Same");
  pages.Track("2", "Gone");
  pages.Track("3", "Cut");
  pages.Track("4", "Same");
  audio.Script("1", one, {{AudioTry::Kind::kStatus, 503}, {}});
  audio.Script("2", "x", {{AudioTry::Kind::kStatus, 404}});
  audio.Script("3", cut, {{AudioTry::Kind::kCut, 0, 4000}, {}});
  audio.Script("4", again, {{}});
  const DownloadTally tally = Run({{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}});
  EXPECT_EQ(tally.saved, 3);
  EXPECT_EQ(tally.failed, 1);
  ASSERT_EQ(observer.ends.size(), 4u);
  EXPECT_EQ(observer.ends[0].tries, 2);
  EXPECT_EQ(ReadAll(observer.ends[0].file), one);
  EXPECT_EQ(observer.ends[1].kind, TrackEnd::Kind::kFailed);
  EXPECT_EQ(observer.ends[1].reason, "HTTP 404");
  EXPECT_EQ(audio.Calls("2").size(), 1u);  // a 404 is not tried again
  EXPECT_EQ(ReadAll(observer.ends[2].file), cut);
  // Each call records the resume length at its start: the cut try wrote 4000 bytes, so the second
  // try began at 4000.
  EXPECT_EQ(audio.Calls("3"), (std::vector<std::int64_t>{0, 4000}));  // continued, not restarted
  // The second track titled "Same" is numbered after the first.
  EXPECT_EQ(observer.ends[3].file.parent_path(), observer.ends[0].file.parent_path());
  EXPECT_NE(observer.ends[3].file.filename().string().find(" (2)"), std::string::npos)
      << observer.ends[3].file;
  EXPECT_EQ(ReadAll(observer.ends[3].file), again);
}

TEST_F(FakeSourcesRun, TransientFailuresUseUpTheRetriesAndSayHowManyTries) {
  pages.Track("1", "Busy");
  // With two retries the run makes three tries. Three 503s use them all, so the fourth, whole try
  // is never reached and the reason counts 3 tries.
  settings.retries = {2, 0.0};
  audio.Script("1", "abc",
               {{AudioTry::Kind::kStatus, 503},
                {AudioTry::Kind::kStatus, 503},
                {AudioTry::Kind::kStatus, 503},
                {}});
  const DownloadTally tally = Run({{1, "1"}});
  EXPECT_EQ(tally.failed, 1);
  ASSERT_EQ(observer.ends.size(), 1u);
  EXPECT_EQ(observer.ends[0].reason, "HTTP 503, 3 tries");
  EXPECT_EQ(audio.Calls("1").size(), 3u);
}

// Track 2's only try raises SIGINT and reports interrupted. Track 1 is already saved and track 3
// is never asked for.
TEST_F(FakeSourcesRun, AnInterruptEndsTheRunAfterTheTrackInFlight) {
  pages.Track("1", "First");
  pages.Track("2", "Second");
  pages.Track("3", "Third");
  audio.Script("1", "one", {{}});
  audio.Script("2", "two", {{AudioTry::Kind::kInterrupt}});
  audio.Script("3", "three", {{}});
  const DownloadTally tally = Run({{1, "1"}, {2, "2"}, {3, "3"}});
  EXPECT_EQ(tally.saved, 1);
  ASSERT_GE(observer.ends.size(), 2u);
  EXPECT_EQ(observer.ends[0].kind, TrackEnd::Kind::kSaved);
  EXPECT_EQ(observer.ends[1].reason, "interrupted");
  EXPECT_TRUE(audio.Calls("3").empty());  // no track starts after the interrupt
  EXPECT_EQ(audio.Calls("2").size(), 1u);
}

// Tracks 2 to 7 block until the run is stopped. Track 1's end triggers StopRun, which must end the
// blocked tracks as interrupted.
TEST_F(FakeSourcesRun, AStopFromAnObserverEndsTheRunAsAnInterruptDoes) {
  settings.jobs = 2;
  for (const char* id : {"1", "2", "3", "4", "5", "6", "7"}) pages.Track(id, id);
  audio.Script("1", "one", {{}});
  for (const char* id : {"2", "3", "4", "5", "6", "7"}) {
    audio.Script(id, "x", {{AudioTry::Kind::kUntilStopped}});
  }
  observer.stopAfterFirstEnd = true;
  const DownloadTally tally =
      Run({{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {6, "6"}, {7, "7"}});
  // Stopping from the observer leaves no interrupt signal recorded.
  EXPECT_EQ(InterruptSignal(), 0);
  EXPECT_EQ(tally.saved, 1);
  ASSERT_GE(observer.ends.size(), 1u);
  EXPECT_EQ(observer.ends[0].kind, TrackEnd::Kind::kSaved);
  // The tracks in flight ended as interrupted; the last ones never started (four workers).
  for (std::size_t i = 1; i < observer.ends.size(); ++i) {
    EXPECT_EQ(observer.ends[i].reason, "interrupted") << i;
  }
  EXPECT_LE(observer.ends.size(), 5u);
  EXPECT_TRUE(audio.Calls("6").empty());
  EXPECT_TRUE(audio.Calls("7").empty());
  // No temporary file stays behind.
  for (const std::string& file : testing::FilesBelow(out.path())) {
    EXPECT_EQ(file.find(".quellora-pending-"), std::string::npos) << file;
  }
}

TEST_F(FakeSourcesRun, SkipExistingSkipsATrackWhoseFileIsThereWithoutItsAudio) {
  pages.Track("1", "Kept");
  audio.Script("1", "first bytes", {{}});
  ASSERT_EQ(Run({{1, "1"}}).saved, 1);
  const fs::path saved = observer.ends.at(0).file;
  settings.skipExisting = true;
  // Re-scripting swaps the bytes, so a second download would show up as changed content at the
  // read below.
  audio.Script("1", "other bytes", {{}});
  const DownloadTally tally = Run({{1, "1"}});
  EXPECT_EQ(tally.skipped, 1);
  ASSERT_EQ(observer.ends.size(), 1u);
  EXPECT_EQ(observer.ends[0].reason, "file exists");
  EXPECT_EQ(observer.ends[0].file, saved);
  EXPECT_EQ(ReadAll(saved), "first bytes");
  // Script replaces bytes and tries but keeps the call record, so one call means the second run
  // asked for nothing.
  EXPECT_EQ(audio.Calls("1").size(), 1u);  // only the first run's
}

}  // namespace
}  // namespace quellora
