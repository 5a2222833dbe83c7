// Re-runs with the download archive and --skip-existing on the built program: what is saved costs
// no request, what changed is fetched again, and a download stopped part-way continues where it
// stopped in the next run, never as a splice of two versions.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/raw_http_server.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

namespace fs = std::filesystem;

class ArchiveRun : public ::testing::Test {
 protected:
  ArchiveRun() {
    site.Set("/search/a", SearchPage({{"/u1/album/7", "A", "P"}}));
    site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/1", "/u1/sound/2", "/u1/sound/3"}));
    ServeTrack("1", "One", AudioBytes(4000, 1));
    ServeTrack("2", "Two", AudioBytes(5000, 2));
    ServeTrack("3", "Three", AudioBytes(6000, 3));
  }
  void ServeTrack(const std::string& id, const std::string& title, const std::string& audio) {
    site.Set("/tracks/" + id + ".json",
             TrackJson(site.Origin() + "/audio/" + id + ".mp3", "Album", title),
             "application/json; charset=utf-8");
    site.Set("/audio/" + id + ".mp3", audio, "audio/mpeg");
  }
  std::vector<std::string> Arguments(std::vector<std::string> extra = {}) const {
    std::vector<std::string> arguments = {
        "--origin",  site.Origin(),    "--output-dir", out.path().string(),
        "--archive", archive.string(), "--retry-wait", "0"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }
  ProgramResult Run(std::vector<std::string> extra = {}) {
    return RunQuelloraDl(Arguments(std::move(extra)), "a\n1\n1\n");
  }
  // The targets requested since the mark, track requests only (descriptions and audio).
  std::vector<std::string> TrackRequestsSince(std::size_t mark) {
    std::vector<std::string> targets;
    const std::vector<std::string> all = site.Targets();
    for (std::size_t i = mark; i < all.size(); ++i) {
      if (all[i].starts_with("/tracks/") || all[i].starts_with("/audio/"))
        targets.push_back(all[i]);
    }
    std::sort(targets.begin(), targets.end());
    return targets;
  }

  AlbumSite site;
  ScratchFolder out;
  ScratchFolder state;
  fs::path archive = state.path() / "archive.sqlite";
};

TEST_F(ArchiveRun, SecondRunSkipsSavedTracksWithoutAnyRequest) {
  const ProgramResult first = Run();
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(TrackLines(first),
            SavedLine("One") + SavedLine("Two") + SavedLine("Three") + ClosingLine(3, 0));
  const std::size_t mark = site.Targets().size();
  const ProgramResult second = Run();
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(TrackLines(second), SkippedLine("One", "已下载") + SkippedLine("Two", "已下载") +
                                    SkippedLine("Three", "已下载") + ClosingLineWithSkips(0, 3, 0));
  EXPECT_EQ(TrackRequestsSince(mark), std::vector<std::string>{});
  EXPECT_EQ(FilesBelow(out.path()),
            (std::vector<std::string>{"Album/One.MP3", "Album/Three.MP3", "Album/Two.MP3"}));
}

TEST_F(ArchiveRun, DeletedOrTruncatedFilesAreFetchedAgain) {
  ASSERT_EQ(Run().exitCode, 0);
  fs::remove(out.path() / "Album" / "One.MP3");
  fs::resize_file(out.path() / "Album" / "Three.MP3", 100);
  const std::size_t mark = site.Targets().size();
  const ProgramResult second = Run();
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(TrackLines(second), SavedLine("One") + SkippedLine("Two", "已下载") +
                                    SavedLine("Three") + ClosingLineWithSkips(2, 1, 0));
  EXPECT_EQ(TrackRequestsSince(mark),
            (std::vector<std::string>{"/audio/1.mp3", "/audio/3.mp3", "/tracks/1.json",
                                      "/tracks/3.json"}));
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "One.MP3"), AudioBytes(4000, 1));
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Three.MP3"), AudioBytes(6000, 3));
  // And the archive knows them again: a third run skips all three.
  const ProgramResult third = Run();
  EXPECT_EQ(
      TrackLines(third).substr(TrackLines(third).size() - ClosingLineWithSkips(0, 3, 0).size()),
      ClosingLineWithSkips(0, 3, 0));
}

TEST_F(ArchiveRun, TwoRunsAtOnceOnOneArchiveBothFinishAndTheArchiveHoldsEveryTrack) {
  // Two albums of many tracks each, saved by two runs at the same time into one archive.
  std::vector<std::string> first;
  std::vector<std::string> second;
  for (int i = 1; i <= 12; ++i) {
    const std::string id = std::to_string(100 + i);
    ServeTrack(id, "A" + id, AudioBytes(2000 + i, i));
    first.push_back("/u1/sound/" + id);
    const std::string otherId = std::to_string(200 + i);
    ServeTrack(otherId, "B" + otherId, AudioBytes(3000 + i, 50 + i));
    second.push_back("/u1/sound/" + otherId);
  }
  site.Set("/search/a", SearchPage({{"/u1/album/7", "A", "P"}, {"/u1/album/8", "B", "P"}}));
  site.Set("/u1/album/7?page=1", AlbumPage("", first));
  site.Set("/u1/album/8?page=1", AlbumPage("", second));
  const auto runAlbum = [this](const std::string& index) {
    return RunQuelloraDl(Arguments({"--jobs", "4"}), "a\n" + index + "\n1\n");
  };
  auto one = std::async(std::launch::async, runAlbum, "1");
  auto two = std::async(std::launch::async, runAlbum, "2");
  const ProgramResult a = one.get();
  const ProgramResult b = two.get();
  EXPECT_EQ(a.exitCode, 0) << a.err;
  EXPECT_EQ(b.exitCode, 0) << b.err;
  EXPECT_NE(a.out.find(ClosingLine(12, 0)), std::string::npos) << a.out;
  EXPECT_NE(b.out.find(ClosingLine(12, 0)), std::string::npos) << b.out;
  // Every track is in the archive: both albums again cost no track request.
  const std::size_t mark = site.Targets().size();
  EXPECT_NE(runAlbum("1").out.find(ClosingLineWithSkips(0, 12, 0)), std::string::npos);
  EXPECT_NE(runAlbum("2").out.find(ClosingLineWithSkips(0, 12, 0)), std::string::npos);
  EXPECT_EQ(TrackRequestsSince(mark), std::vector<std::string>{});
}

TEST_F(ArchiveRun, SkipExistingFetchesTheDescriptionButNotTheAudio) {
  fs::create_directories(out.path() / "Album");
  WriteWholeFile(out.path() / "Album" / "One.MP3", "MINE");
  WriteWholeFile(out.path() / "Album" / "Two.MP3", "");  // empty: downloaded again
  const std::size_t mark = site.Targets().size();
  const ProgramResult run = RunQuelloraDl(
      {"--origin", site.Origin(), "--output-dir", out.path().string(), "--skip-existing"},
      "a\n1\n1\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(TrackLines(run), SkippedLine("One", "文件已存在") + SavedLine("Two") +
                                 SavedLine("Three") + ClosingLineWithSkips(2, 1, 0));
  EXPECT_EQ(TrackRequestsSince(mark),
            (std::vector<std::string>{"/audio/2.mp3", "/audio/3.mp3", "/tracks/1.json",
                                      "/tracks/2.json", "/tracks/3.json"}));
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "One.MP3"), "MINE");
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Two.MP3"), AudioBytes(5000, 2));
}

TEST_F(ArchiveRun, SkipExistingCountsTracksOfTheSameTitle) {
  // Two tracks titled "Same": their files are "Same.MP3" and "Same (2).MP3". Only the second is
  // missing, so only the second is fetched, under its own name.
  ServeTrack("1", "Same", AudioBytes(100, 1));
  ServeTrack("2", "Same", AudioBytes(200, 2));
  fs::create_directories(out.path() / "Album");
  WriteWholeFile(out.path() / "Album" / "Same.MP3", "FIRST");
  WriteWholeFile(out.path() / "Album" / "Three.MP3", "THIRD");
  const ProgramResult run = RunQuelloraDl({"--origin", site.Origin(), "--output-dir",
                                           out.path().string(), "--skip-existing", "--jobs", "3"},
                                          "a\n1\n1\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(TrackLines(run), SkippedLine("Same", "文件已存在") + SavedLine("Same") +
                                 SkippedLine("Three", "文件已存在") +
                                 ClosingLineWithSkips(1, 2, 0));
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Same.MP3"), "FIRST");
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Same (2).MP3"), AudioBytes(200, 2));
}

// Track 1's audio comes from a raw server: the first answer sends part of the body, then
// waits; a Range request gets the rest, unless the version changed meanwhile.
class ArchiveResume : public ArchiveRun {
 protected:
  ArchiveResume()
      : audio_([this](const RawRequest& request) {
          RawReply reply;
          const std::string etag = changed_ ? "\"v2\"" : "\"v1\"";
          const std::string& bytes = changed_ ? newBytes_ : bytes_;
          const std::string range = request.Header("Range");
          if (!range.empty() && request.Header("If-Range") == etag) {
            const std::size_t from = std::stoul(range.substr(6));
            reply.bytes = "HTTP/1.1 206 Partial Content\r\nETag: " + etag +
                          "\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                          std::to_string(bytes.size() - 1) + "/" + std::to_string(bytes.size()) +
                          "\r\nContent-Length: " + std::to_string(bytes.size() - from) +
                          "\r\n\r\n" + bytes.substr(from);
            reply.close = true;
            return reply;
          }
          reply.bytes = "HTTP/1.1 200 OK\r\nETag: " + etag +
                        "\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n";
          if (stallAfter_ > 0) {
            // The rest comes only after a long pause: the run is stopped before it does, and
            // the server then finds the connection gone and serves the next one.
            reply.bytes += bytes.substr(0, stallAfter_);
            reply.pieces = {bytes.substr(stallAfter_)};
            reply.pause = std::chrono::milliseconds(2500);
            reply.close = true;
          } else {
            reply.bytes += bytes;
            reply.close = true;
          }
          return reply;
        }) {
    site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/1"}));
    site.Set("/tracks/1.json", TrackJson(audio_.Origin() + "/audio/1.mp3", "Album", "Big"),
             "application/json; charset=utf-8");
  }
  // The first run: the audio stalls after stallAfter_ bytes and the run is stopped with SIGINT.
  ProgramResult InterruptedRun() {
    ProgramOptions options;
    options.arguments = Arguments({"--jobs", "1"});
    options.input = "a\n1\n1\n";
    options.signal = SIGINT;
    options.signalWhenOutputHas = "正在下载：Big";
    options.signalDelayMs = 400;
    return RunQuelloraDl(options, 120);
  }

  std::string bytes_ = AudioBytes(300000, 7);
  std::string newBytes_ = AudioBytes(250000, 8);
  std::atomic<std::size_t> stallAfter_{120000};
  std::atomic<bool> changed_{false};
  RawHttpServer audio_;
};

TEST_F(ArchiveResume, InterruptedTrackContinuesWithRangeFromThePartialLength) {
  const ProgramResult first = InterruptedRun();
  ASSERT_TRUE(first.signalSent);
  EXPECT_EQ(first.exitCode, 130) << first.err;
  EXPECT_EQ(TrackLines(first), FailedLineStart("Big") + "：interrupted\r\n" + ClosingLine(0, 1));
  // The partial file stays, named after the track.
  EXPECT_EQ(FilesBelow(out.path()), std::vector<std::string>{"Album/Big.MP3.part"});
  EXPECT_EQ(fs::file_size(out.path() / "Album" / "Big.MP3.part"), 120000u);

  stallAfter_ = 0;
  const ProgramResult second = Run();
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(TrackLines(second), SavedLine("Big") + ClosingLine(1, 0));
  EXPECT_EQ(FilesBelow(out.path()), std::vector<std::string>{"Album/Big.MP3"});
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Big.MP3"), bytes_);
  const std::vector<RawRequest> requests = audio_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Header("Range"), "bytes=120000-");
  EXPECT_EQ(requests[1].Header("If-Range"), "\"v1\"");
}

TEST_F(ArchiveResume, ChangedETagStartsTheFileOver) {
  ASSERT_EQ(InterruptedRun().exitCode, 130);
  stallAfter_ = 0;
  changed_ = true;
  const ProgramResult second = Run();
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Big.MP3"), newBytes_);
  EXPECT_EQ(FilesBelow(out.path()), std::vector<std::string>{"Album/Big.MP3"});
  EXPECT_EQ(audio_.Requests().at(1).Header("If-Range"), "\"v1\"");
}

TEST_F(ArchiveResume, PartialFileOfAnotherLengthThanRecordedStartsOver) {
  ASSERT_EQ(InterruptedRun().exitCode, 130);
  fs::resize_file(out.path() / "Album" / "Big.MP3.part", 1000);
  stallAfter_ = 0;
  const ProgramResult second = Run();
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Big.MP3"), bytes_);
  EXPECT_EQ(audio_.Requests().at(1).HeaderCount("Range"), 0);
}

TEST_F(ArchiveResume, WithoutAnArchiveNoPartialFileStays) {
  ProgramOptions options;
  options.arguments = {"--origin",          site.Origin(), "--output-dir",
                       out.path().string(), "--jobs",      "1"};
  options.input = "a\n1\n1\n";
  options.signal = SIGINT;
  options.signalWhenOutputHas = "正在下载：Big";
  options.signalDelayMs = 400;
  const ProgramResult run = RunQuelloraDl(options, 120);
  EXPECT_EQ(run.exitCode, 130);
  EXPECT_EQ(FilesBelow(out.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quellora::testing
