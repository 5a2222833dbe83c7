// Downloads that start while the track list is still collected: with the answers given (--all)
// and several jobs, the first page's tracks download before the last page has arrived, yet the
// transcript, the tracks chosen and the files are those of a one-job run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

constexpr int kSafetyLimitSeconds = 120;
constexpr int kPages = 5;
constexpr int kTracksPerPage = 3;

// Holds the answer to the album's last page, with a generous fallback so a run that waits for
// every page fails instead of hanging: until the audio of its first track has been asked for, or
// until the test releases it.
class LastPageGate {
 public:
  enum class Hold { kNone, kUntilFirstAudio, kUntilReleased };
  explicit LastPageGate(Hold hold) : hold_(hold) {}

  void FirstAudioAsked() {
    std::lock_guard lock(mutex_);
    firstAudioAsked_ = true;
    changed_.notify_all();
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  void LastPageAsked() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      return hold_ == Hold::kNone || released_ ||
             (hold_ == Hold::kUntilFirstAudio && firstAudioAsked_);
    });
    firstAudioBeforeLastPage_ = firstAudioAsked_;
    // A moment more, so that what the first track did before the list was whole lies clearly
    // before what comes after it (times are told to the millisecond).
    if (firstAudioAsked_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  bool FirstAudioWasAsked() const {
    std::lock_guard lock(mutex_);
    return firstAudioAsked_;
  }
  bool FirstAudioBeforeLastPage() const {
    std::lock_guard lock(mutex_);
    return firstAudioBeforeLastPage_;
  }

 private:
  const Hold hold_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool firstAudioAsked_ = false;
  bool released_ = false;
  bool firstAudioBeforeLastPage_ = false;
};

std::string TrackId(int page, int slot) {
  return std::to_string(page * 10 + slot);
}

// An album of kPages counted pages of kTracksPerPage tracks each; two tracks share a title, so
// the second is numbered " (2)".
void ScriptAlbum(AlbumSite& site, LastPageGate& gate) {
  site.Set("/search/a", SearchPage({{"/u1/album/7", "A", "P"}}));
  std::string bar;
  for (int p = 1; p <= kPages; ++p) bar += "<a data-page='" + std::to_string(p) + "'></a>";
  site.Set("/u1/album/7", AlbumPage(bar, {}));
  for (int page = 1; page <= kPages; ++page) {
    std::vector<std::string> hrefs;
    for (int slot = 1; slot <= kTracksPerPage; ++slot) {
      const std::string id = TrackId(page, slot);
      hrefs.push_back("/u1/sound/" + id);
      const std::string title = id == "42" ? "Track 11" : "Track " + id;
      site.Set("/tracks/" + id + ".json",
               TrackJson(site.Origin() + "/audio/" + id + ".mp3", "A", title),
               "application/json; charset=utf-8");
      SiteAnswer audio;
      audio.body = AudioBytes(400, static_cast<unsigned>(page * 10 + slot));
      audio.contentType = "audio/mpeg";
      if (page == 1 && slot == 1) audio.before = [&gate] { gate.FirstAudioAsked(); };
      site.Set("/audio/" + id + ".mp3", std::move(audio));
    }
    SiteAnswer answer;
    answer.body = AlbumPage("", hrefs);
    if (page == kPages) answer.before = [&gate] { gate.LastPageAsked(); };
    site.Set("/u1/album/7?page=" + std::to_string(page), std::move(answer));
  }
}

struct StreamedRun {
  ProgramResult result;
  std::vector<std::string> files;
  std::vector<std::string> contents;
  bool firstAudioBeforeLastPage = false;
};

// holdLastPage: the last page waits for the first track's audio (which must then be chosen).
StreamedRun RunAlbum(int jobs, const std::vector<std::string>& extra, bool holdLastPage) {
  // Outlives the server whose handlers use it.
  LastPageGate gate(holdLastPage ? LastPageGate::Hold::kUntilFirstAudio
                                 : LastPageGate::Hold::kNone);
  AlbumSite site;
  ScriptAlbum(site, gate);
  ScratchFolder out;
  ProgramOptions options;
  options.arguments = {"--origin",     site.Origin(),
                       "--output-dir", out.path().string(),
                       "--jobs",       std::to_string(jobs),
                       "--retries",    "0",
                       "--album",      "a",
                       "--index",      "1",
                       "--all"};
  options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
  StreamedRun run;
  run.result = RunQuelloraDl(options, kSafetyLimitSeconds);
  run.files = FilesBelow(out.path());
  for (const std::string& file : run.files) {
    run.contents.push_back(ReadWholeFile(out.path() / file));
  }
  run.firstAudioBeforeLastPage = gate.FirstAudioBeforeLastPage();
  return run;
}

TEST(StreamedDownloads, TheFirstTrackDownloadsBeforeTheLastPageAndTheTranscriptIsUnchanged) {
  const StreamedRun one = RunAlbum(1, {}, false);
  const StreamedRun three = RunAlbum(3, {}, true);
  ASSERT_EQ(one.result.exitCode, 0) << one.result.err;
  ASSERT_EQ(three.result.exitCode, 0) << three.result.err;
  EXPECT_TRUE(three.firstAudioBeforeLastPage);
  EXPECT_FALSE(one.firstAudioBeforeLastPage);  // one job overlaps nothing
  const int tracks = kPages * kTracksPerPage;
  EXPECT_NE(one.result.out.find(CountsAndModePrompt(tracks)), std::string::npos);
  EXPECT_NE(one.result.out.find(ClosingLine(tracks, 0)), std::string::npos);
  EXPECT_NE(one.result.out.find(SavedLine("Track 11")), std::string::npos);
  EXPECT_EQ(three.result.out, one.result.out);
  EXPECT_EQ(three.files, one.files);
  EXPECT_EQ(three.contents, one.contents);
  ASSERT_EQ(one.files.size(), static_cast<std::size_t>(tracks));
  EXPECT_EQ(std::count_if(one.files.begin(), one.files.end(),
                          [](const std::string& file) {
                            return file.find("Track 11 (2).MP3") != std::string::npos;
                          }),
            1);
}

TEST(StreamedDownloads, TrackPositionsSelectTheSameTracksAsOneJob) {
  struct Case {
    const char* list;
    std::size_t saved;
  };
  for (const Case& c : {Case{"3-5,200", 3}, Case{"1,14-1000", 3}, Case{"7", 1}}) {
    const StreamedRun one = RunAlbum(1, {"--tracks", c.list}, false);
    const StreamedRun three = RunAlbum(3, {"--tracks", c.list}, false);
    ASSERT_EQ(one.result.exitCode, 0) << c.list << one.result.err;
    ASSERT_EQ(three.result.exitCode, 0) << c.list << three.result.err;
    EXPECT_EQ(one.files.size(), c.saved) << c.list;
    EXPECT_EQ(three.result.out, one.result.out) << c.list;
    EXPECT_EQ(three.result.err, one.result.err) << c.list;
    EXPECT_EQ(three.files, one.files) << c.list;
    EXPECT_EQ(three.contents, one.contents) << c.list;
  }
}

// Two runs into one folder with keeping ("--skip-existing", or "--archive" with a file of the
// runs' own), against one service (the archive knows its tracks by the service's origin): the
// second run's transcript.
std::string SecondRun(int jobs, const std::string& keeping) {
  ScratchFolder out;
  ScratchFolder archiveFolder;
  std::vector<std::string> extra = {keeping};
  if (keeping == "--archive") extra.push_back((archiveFolder.path() / "archive.db").string());
  LastPageGate gate(LastPageGate::Hold::kNone);
  AlbumSite site;
  ScriptAlbum(site, gate);
  std::vector<std::string> arguments = {"--origin",     site.Origin(),
                                        "--output-dir", out.path().string(),
                                        "--jobs",       std::to_string(jobs),
                                        "--album",      "a",
                                        "--index",      "1",
                                        "--all"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  std::string second;
  for (int run = 1; run <= 2; ++run) {
    const ProgramResult result = RunQuelloraDl(arguments, "");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    second = result.out;
  }
  return second;
}

TEST(StreamedDownloads, ASecondRunSkipsWhatTheFirstSavedAsOneJobDoes) {
  struct Case {
    const char* keeping;
    const char* why;
  };
  for (const Case& c : {Case{"--skip-existing", "文件已存在"}, Case{"--archive", "已下载"}}) {
    const std::string one = SecondRun(1, c.keeping);
    const std::string three = SecondRun(3, c.keeping);
    EXPECT_NE(one.find(SkippedLine("Track 11", c.why)), std::string::npos) << one;
    EXPECT_NE(one.find(ClosingLineWithSkips(0, kPages * kTracksPerPage, 0)), std::string::npos)
        << one;
    EXPECT_EQ(three, one) << c.keeping;
  }
}

TEST(StreamedDownloads, EventsComeAfterTheAlbumChosenEachTrackStartedBeforeItEnds) {
  ScratchFolder elsewhere;
  const std::filesystem::path file = elsewhere.path() / "events.jsonl";
  const StreamedRun run = RunAlbum(3, {"--events", file.string()}, true);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_TRUE(run.firstAudioBeforeLastPage);
  std::vector<nlohmann::json> events;
  std::istringstream lines(ReadWholeFile(file));
  for (std::string line; std::getline(lines, line);) events.push_back(nlohmann::json::parse(line));
  const int tracks = kPages * kTracksPerPage;
  ASSERT_EQ(events.size(), static_cast<std::size_t>(2 + 2 * tracks + 1));
  EXPECT_EQ(events[0]["type"], "albums_listed");
  EXPECT_EQ(events[1]["type"], "album_chosen");
  EXPECT_EQ(events[1]["tracks"], tracks);
  EXPECT_EQ(events.back()["type"], "run_ended");
  // Each track's start comes before its end, and the ends come in track order.
  std::vector<int> started;
  std::vector<int> saved;
  for (std::size_t i = 2; i + 1 < events.size(); ++i) {
    const int position = events[i]["position"];
    if (events[i]["type"] == "track_started") {
      started.push_back(position);
    } else {
      EXPECT_EQ(events[i]["type"], "track_saved") << i;
      EXPECT_NE(std::find(started.begin(), started.end(), position), started.end()) << position;
      saved.push_back(position);
    }
  }
  std::vector<int> inOrder(tracks);
  std::iota(inOrder.begin(), inOrder.end(), 1);
  EXPECT_EQ(saved, inOrder);
  // The first track started while the last page was held, so before the album was chosen: its
  // start keeps that moment though it is written after (the times sort as text).
  const auto first = std::find_if(events.begin(), events.end(), [](const nlohmann::json& e) {
    return e["type"] == "track_started" && e["position"] == 1;
  });
  ASSERT_NE(first, events.end());
  EXPECT_LT((*first)["time"].get<std::string>(), events[1]["time"].get<std::string>());
}

TEST(StreamedDownloads, AnInterruptDuringTheCollectionDropsTheStartedDownloads) {
  LastPageGate gate(LastPageGate::Hold::kUntilReleased);
  AlbumSite site;
  ScriptAlbum(site, gate);
  ScratchFolder out;
  ProgramOptions options;
  options.arguments = {"--origin", site.Origin(), "--output-dir", out.path().string(),
                       "--jobs",   "3",           "--album",      "a",
                       "--index",  "1",           "--all"};
  // Once the first track's audio was asked for, while the last page is still held.
  options.signal = SIGINT;
  options.signalWhenOutputHas = "正在查询请稍候...\r\n";
  options.signalWhen = [&gate] { return gate.FirstAudioWasAsked(); };
  const ProgramResult run = RunQuelloraDl(options, kSafetyLimitSeconds);
  gate.Release();
  ASSERT_TRUE(run.signalSent) << run.out;
  EXPECT_EQ(run.exitCode, 130) << run.err;
  // No count line, no track line, no closing line: the run was never told.
  EXPECT_EQ(run.out.find("当前共搜索到"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("正在下载"), std::string::npos) << run.out;
  // Neither a saved file nor a pending one stays.
  EXPECT_EQ(FilesBelow(out.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quellora::testing
