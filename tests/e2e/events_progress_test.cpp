// The events file (--events) and the progress display (--progress) through the built program:
// every event line is JSON and agrees with the transcript, and stdout is the same byte for byte
// whether progress is drawn or not.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// One album found for "name" with three tracks; the second one's audio is gone (404).
class ThreeTrackAlbum {
 public:
  // Track n's audio is 200000*n bytes filled from n, so the saved tracks are 200000 and 600000
  // bytes. Track 102 gets no audio path, and the tests expect "HTTP 404" for it. Every description
  // names the same album, which becomes the folder name.
  ThreeTrackAlbum() {
    site.Set("/search/name", SearchPage({{"/u1/album/7", "专辑 一", "某人"}}));
    site.Set("/u1/album/7?page=1",
             AlbumPage("", {"/u1/sound/101", "/u1/sound/102", "/u1/sound/103"}));
    const char* titles[] = {"曲 一", "曲 二", "曲 三"};
    for (int n = 1; n <= 3; ++n) {
      const std::string id = std::to_string(100 + n);
      site.Set("/tracks/" + id + ".json",
               TrackJson(site.Origin() + "/audio/" + id + ".mp3", "专辑", titles[n - 1]),
               "application/json; charset=utf-8");
      if (n != 2) site.Set("/audio/" + id + ".mp3", AudioBytes(200000 * n, n), "audio/mpeg");
    }
  }

  // The typed answers search for "name", pick album 1 and choose mode 1. The options are appended
  // after the origin and output folder.
  ProgramResult Run(const fs::path& out, std::vector<std::string> options) {
    std::vector<std::string> arguments = {"--origin", site.Origin(), "--output-dir", out.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunQuelloraDl(arguments, "name\n1\n1\n");
  }

  AlbumSite site;
};

// Every line of the file, parsed; a line that is not JSON fails the test.
std::vector<Json> EventsIn(const fs::path& file) {
  std::vector<Json> events;
  std::istringstream lines(ReadWholeFile(file));
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(Json::accept(line)) << line;
    if (!Json::accept(line)) continue;
    events.push_back(Json::parse(line));
    EXPECT_EQ(events.back()["v"], 1) << line;
    EXPECT_TRUE(events.back()["type"].is_string()) << line;
    EXPECT_TRUE(events.back()["time"].is_string()) << line;
  }
  return events;
}

// The matching events keep their order in the file, so an index into the result follows event
// order.
std::vector<Json> OfType(const std::vector<Json>& events, const std::string& type) {
  std::vector<Json> found;
  for (const Json& event : events) {
    if (event["type"] == type) found.push_back(event);
  }
  return found;
}

// Exit code 1 comes from the failed second track.
TEST(EventsFile, EveryLineIsJsonAndTheCountsMatchTheTranscript) {
  ThreeTrackAlbum album;
  ScratchFolder out;
  const fs::path file = out.path() / "events.jsonl";
  const ProgramResult run = album.Run(out.path(), {"--events", file.string()});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.out.find(ClosingLine(2, 1)), std::string::npos) << run.out;

  const std::vector<Json> events = EventsIn(file);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front()["type"], "albums_listed");
  // The listed name has no space, although the search page gave one.
  EXPECT_EQ(
      events.front()["albums"],
      Json::parse(R"([{"index":1,"name":"专辑一","publisher":"某人","link":"/u1/album/7"}])"));
  EXPECT_EQ(events[1]["type"], "album_chosen");
  EXPECT_EQ(events[1]["index"], 1);
  EXPECT_EQ(events[1]["name"], "专辑一");
  EXPECT_EQ(events[1]["tracks"], 3);
  // A track counts as started even when it later fails, so all three appear.
  EXPECT_EQ(OfType(events, "track_started").size(), 3u);

  const std::vector<Json> saved = OfType(events, "track_saved");
  ASSERT_EQ(saved.size(), 2u);
  // "position" is the 1-based place in the album, so the failed track leaves a gap between 1 and
  // 3. "path" is the full path under the output folder.
  EXPECT_EQ(saved[0]["position"], 1);
  EXPECT_EQ(saved[0]["id"], "101");
  EXPECT_EQ(saved[0]["title"], "曲 一");
  EXPECT_EQ(saved[0]["path"], (out.path() / "专辑" / "曲 一.MP3").string());
  EXPECT_EQ(saved[0]["bytes"], 200000);
  EXPECT_EQ(saved[0]["tries"], 1);
  EXPECT_EQ(saved[1]["position"], 3);
  EXPECT_EQ(saved[1]["bytes"], 600000);
  const std::vector<Json> failed = OfType(events, "track_failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["position"], 2);
  EXPECT_EQ(failed[0]["title"], "曲 二");
  EXPECT_EQ(failed[0]["reason"], "HTTP 404");

  EXPECT_EQ(events.back()["type"], "run_ended");
  EXPECT_EQ(events.back()["saved"], 2);
  EXPECT_EQ(events.back()["failed"], 1);
  EXPECT_EQ(events.back()["skipped"], 0);
  // The closing event's exit code must equal the process's own exit code.
  EXPECT_EQ(events.back()["exit_code"], run.exitCode);
}

// "nothing" has no search page, so the album list is empty and the empty index line ends the
// dialogue.
TEST(EventsFile, ARunThatDownloadsNothingStillEndsWithTheClosingEvent) {
  ThreeTrackAlbum album;
  ScratchFolder out;
  const fs::path file = out.path() / "events.jsonl";
  WriteWholeFile(file, "an earlier run's events\n");
  const ProgramResult run = RunQuelloraDl({"--origin", album.site.Origin(), "--output-dir",
                                           out.path().string(), "--events", file.string()},
                                          "nothing\n\n\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<Json> events = EventsIn(file);
  // A pre-written non-JSON line would also fail EventsIn. Exactly two events therefore shows the
  // file was truncated, not appended to.
  ASSERT_EQ(events.size(), 2u);  // the file was emptied first
  EXPECT_EQ(events[0]["type"], "albums_listed");
  EXPECT_EQ(events[0]["albums"], Json::array());
  EXPECT_EQ(events[1]["type"], "run_ended");
  EXPECT_EQ(events[1]["exit_code"], 0);
}

TEST(EventsFile, AnInterruptedRunEndsWithTheSignalsExitCode) {
  ThreeTrackAlbum album;
  ScratchFolder out;
  const fs::path file = out.path() / "events.jsonl";
  ProgramOptions options;
  options.arguments = {"--origin",          album.site.Origin(), "--output-dir",
                       out.path().string(), "--events",          file.string()};
  // Input stays open so the program waits at the name prompt. SIGINT is sent 200 ms after that
  // prompt appears on stdout.
  options.keepInputOpen = true;
  options.signal = SIGINT;
  options.signalWhenOutputHas = "请输入专辑名称：";
  options.signalDelayMs = 200;
  const ProgramResult run = RunQuelloraDl(options, 60);
  ASSERT_TRUE(run.signalSent);
  EXPECT_EQ(run.exitCode, 130);
  const std::vector<Json> events = EventsIn(file);
  // Interrupted before any search, the file holds only the closing event, with 130 as its exit
  // code.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["type"], "run_ended");
  EXPECT_EQ(events[0]["exit_code"], 130);
}

TEST(EventsFile, OneThatCannotBeWrittenIsAUsageErrorBeforeAnyRequest) {
  ThreeTrackAlbum album;
  ScratchFolder out;
  // The two paths are one inside a folder that does not exist and one that is the output folder
  // itself, a directory. Each must fail with exit code 2 before the banner is printed.
  for (const fs::path& file : {out.path() / "no such folder" / "events.jsonl", out.path()}) {
    const ProgramResult run = album.Run(out.path(), {"--events", file.string()});
    EXPECT_EQ(run.exitCode, 2) << file;
    EXPECT_EQ(run.out, "") << file;
    EXPECT_NE(run.err.find("events file"), std::string::npos) << run.err;
  }
  // No request reaches the site, so the events file is opened before the dialogue starts.
  EXPECT_TRUE(album.site.Targets().empty());
}

// A write to the events file that fails (a full disk) keeps the download going; it is said once
// on stderr, and the exit code is 5 unless a stronger one applies.
TEST(EventsFile, OneThatFillsUpIsSaidOnceAndEndsWithExitCode5) {
  ThreeTrackAlbum album;
  // Serving the second track's audio removes every failure, so no other exit code competes with 5.
  // Every write to /dev/full fails with ENOSPC.
  album.site.Set("/audio/102.mp3", AudioBytes(400000, 2), "audio/mpeg");
  ScratchFolder out;
  const ProgramResult run = album.Run(out.path(), {"--events", "/dev/full"});
  EXPECT_EQ(run.exitCode, 5) << run.err;
  EXPECT_EQ(run.err,
            "quellora-dl: cannot write the events file \"/dev/full\": No space left on device\n");
  EXPECT_NE(run.out.find(ClosingLine(3, 0)), std::string::npos) << run.out;
  // The expected list is in the order FilesBelow returns, which is not album order here.
  EXPECT_EQ(FilesBelow(out.path()),
            (std::vector<std::string>{"专辑/曲 一.MP3", "专辑/曲 三.MP3", "专辑/曲 二.MP3"}));
}

// The failed track's exit code 1 outranks 5, while the stderr line about the events file is still
// printed once.
TEST(EventsFile, OneThatFillsUpGivesWayToAFailedTracksExitCode) {
  ThreeTrackAlbum album;  // the second track's audio is gone
  ScratchFolder out;
  const ProgramResult run = album.Run(out.path(), {"--events", "/dev/full"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.err,
            "quellora-dl: cannot write the events file \"/dev/full\": No space left on device\n");
  EXPECT_NE(run.out.find(ClosingLine(2, 1)), std::string::npos) << run.out;
}

// Each run gets its own empty output folder, so all three start from the same state.
TEST(ProgressOption, StdoutIsTheSameWithAndWithoutProgress) {
  ThreeTrackAlbum album;
  ScratchFolder never;
  ScratchFolder always;
  ScratchFolder automatic;
  const ProgramResult withoutProgress = album.Run(never.path(), {"--progress", "never"});
  const ProgramResult withProgress = album.Run(always.path(), {"--progress", "always"});
  // Standard error is a pipe here, not a terminal: auto draws nothing.
  const ProgramResult byDefault = album.Run(automatic.path(), {});
  EXPECT_EQ(withProgress.out, withoutProgress.out);
  EXPECT_EQ(byDefault.out, withoutProgress.out);
  EXPECT_EQ(withProgress.exitCode, withoutProgress.exitCode);
  EXPECT_EQ(withoutProgress.err, "");
  EXPECT_EQ(byDefault.err, "");
  // Not a terminal: plain lines, no escape sequence; the last one counts the whole run.
  EXPECT_EQ(withProgress.err.find('\x1b'), std::string::npos) << withProgress.err;
  // The last progress line counts the whole run, the failed track included.
  EXPECT_NE(withProgress.err.find("2 of 3 done, 1 failed"), std::string::npos) << withProgress.err;
}

}  // namespace
}  // namespace quellora::testing
