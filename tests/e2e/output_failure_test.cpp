// Standard output that cannot be written stops the built program as SIGINT does: a reader that
// closes the pipe (as `head` does) or a full disk ends the run with exit code 4 and one line on
// stderr, no new track starts, the tracks in flight end and leave no temporary file, and the
// program is never killed by SIGPIPE.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/raw_http_server.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kSafetyLimitSeconds = 120;
const std::string kBrokenPipe = "quellora-dl: cannot write to standard output: Broken pipe\n";
const std::string kDiskFull =
    "quellora-dl: cannot write to standard output: No space left on device\n";

// What a run left in folder that is a temporary file of the download.
std::vector<std::string> PendingFilesBelow(const fs::path& folder) {
  std::vector<std::string> pending;
  for (const std::string& file : FilesBelow(folder)) {
    if (file.find(".quellora-pending-") != std::string::npos) pending.push_back(file);
  }
  return pending;
}

bool Requested(const AlbumSite& site, const std::string& target) {
  for (const std::string& sent : site.Targets()) {
    if (sent == target) return true;
  }
  return false;
}

// One album "A" of eight tracks: track 1's audio comes at once, track 2's whole after a while,
// and tracks 3 to 8 send part of their audio and then nothing, so they are in flight, with a
// temporary file each, until the run stops them.
class ClosedOutput : public ::testing::Test {
 protected:
  ClosedOutput()
      : stalled_([](const RawRequest&) {
          RawReply reply;
          reply.bytes =
              "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 100000\r\n\r\n" +
              AudioBytes(2000, 9);
          reply.stall = true;
          return reply;
        }) {
    site_.Set("/search/a", SearchPage({{"/u1/album/7", "A", "P"}}));
    std::vector<std::string> hrefs;
    for (int n = 1; n <= 8; ++n) hrefs.push_back("/u1/sound/" + std::to_string(n));
    site_.Set("/u1/album/7?page=1", AlbumPage("", hrefs));
    ServeJson("1", site_.Origin() + "/audio/1.mp3", "One");
    site_.Set("/audio/1.mp3", AudioBytes(5000, 1), "audio/mpeg");
    ServeJson("2", site_.Origin() + "/audio/2.mp3", "Two");
    SiteAnswer late;
    late.body = AudioBytes(7000, 2);
    late.contentType = "audio/mpeg";
    late.before = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); };
    site_.Set("/audio/2.mp3", late);
    for (int n = 3; n <= 8; ++n) {
      const std::string id = std::to_string(n);
      ServeJson(id, stalled_.Origin() + "/audio/" + id + ".mp3", "Stalled " + id);
    }
  }
  void ServeJson(const std::string& id, const std::string& playPath, const std::string& title) {
    site_.Set("/tracks/" + id + ".json", TrackJson(playPath, "Album", title),
              "application/json; charset=utf-8");
  }

  AlbumSite site_;
  RawHttpServer stalled_;
  ScratchFolder out_;
};

TEST_F(ClosedOutput, APipeClosedWhileTracksDownloadStopsTheRunWithExitCode4) {
  ProgramOptions options;
  // Two jobs: four workers, all of them busy with tracks 3 to 6 once track 2 has ended.
  options.arguments = {"--origin",           site_.Origin(), "--output-dir",
                       out_.path().string(), "--jobs",       "2"};
  options.input = "a\n1\n1\n";
  options.closeOutputWhenItHas = SavedLine("One");
  const ProgramResult run = RunQuelloraDl(options, kSafetyLimitSeconds);
  EXPECT_EQ(run.exitCode, 4) << run.err;  // 141 would be death by SIGPIPE
  EXPECT_EQ(run.err, kBrokenPipe);
  // What was read before the pipe closed; the rest was not.
  const std::string read = BannerAndNamePrompt() + ListingAndIndexPrompt({{"A", "P"}}) +
                           CountsAndModePrompt(8) + SavedLine("One");
  EXPECT_EQ(run.out.substr(0, read.size()), read);
  // The tracks in flight were stopped and took their temporary files with them; the saved ones
  // stay whole.
  EXPECT_EQ(PendingFilesBelow(out_.path()), std::vector<std::string>{});
  EXPECT_EQ(ReadWholeFile(out_.path() / "Album" / "One.MP3"), AudioBytes(5000, 1));
  for (const std::string& file : FilesBelow(out_.path())) {
    EXPECT_TRUE(file == "Album/One.MP3" || file == "Album/Two.MP3") << file;
  }
  // No track started after the stop: every worker was still busy with an earlier one.
  EXPECT_FALSE(Requested(site_, "/tracks/7.json"));
  EXPECT_FALSE(Requested(site_, "/tracks/8.json"));
}

TEST(ClosedOutputAtAPrompt, APipeClosedAfterTheFirstLineEndsTheRunBeforeAnyDownload) {
  AlbumSite site;
  SiteAnswer slowSearch;
  slowSearch.body = SearchPage({{"/u1/album/7", "A", "P"}});
  // The reader has surely closed the pipe when the index prompt goes out.
  slowSearch.before = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
  site.Set("/search/a", slowSearch);
  site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/1"}));
  ScratchFolder out;
  ProgramOptions options;
  options.arguments = {"--origin", site.Origin(), "--output-dir", out.path().string()};
  options.input = "a\n1\n1\n";
  options.closeOutputWhenItHas = "\n";
  const ProgramResult run = RunQuelloraDl(options, kSafetyLimitSeconds);
  EXPECT_EQ(run.exitCode, 4) << run.err;
  EXPECT_EQ(run.err, kBrokenPipe);
  // The index prompt could not be written: nothing after it was asked or fetched.
  EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/search/a", "/search/a"}));
  EXPECT_EQ(FilesBelow(out.path()), std::vector<std::string>{});
}

TEST(FullOutput, StandardOutputOnAFullDiskEndsTheRunWithExitCode4BeforeAnyRequest) {
  AlbumSite site;
  site.Set("/search/a", SearchPage({{"/u1/album/7", "A", "P"}}));
  ScratchFolder out;
  const fs::path events = out.path() / "events.jsonl";
  ProgramOptions options;
  options.arguments = {"--origin", site.Origin(), "--output-dir", out.path().string(),
                       "--album",  "a",           "--index",      "1",
                       "--all",    "--events",    events.string()};
  options.outputFile = "/dev/full";
  const ProgramResult run = RunQuelloraDl(options, kSafetyLimitSeconds);
  EXPECT_EQ(run.exitCode, 4) << run.err;
  EXPECT_EQ(run.err, kDiskFull);
  // The first prompt was never seen: no question was answered, no request made.
  EXPECT_TRUE(site.Targets().empty());
  // The events file holds the closing event alone.
  const std::string lines = ReadWholeFile(events);
  ASSERT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  const nlohmann::json ended = nlohmann::json::parse(lines);
  EXPECT_EQ(ended["type"], "run_ended");
  EXPECT_EQ(ended["exit_code"], 4);
}

TEST(FullOutput, HelpOnAFullDiskEndsWithExitCode4) {
  ProgramOptions options;
  options.arguments = {"--help"};
  options.outputFile = "/dev/full";
  const ProgramResult run = RunQuelloraDl(options, kSafetyLimitSeconds);
  EXPECT_EQ(run.exitCode, 4) << run.err;
  EXPECT_EQ(run.err, kDiskFull);
}

}  // namespace
}  // namespace quellora::testing
