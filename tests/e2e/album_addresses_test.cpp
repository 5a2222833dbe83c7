// Several album addresses in one command, through the built program: one album after the other,
// each with its own count lines, track lines and closing line, an exit code over all of them, and
// the events file, --tracks and the output template as for an album chosen from a listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/album_site.h"
#include "support/demo_service.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Two albums: /u1/album/7 "七" (tracks 101 and 102) and /u2/album/8 "八" (201 and 202), whose
// track titles are "七 1", "七 2", "八 1", "八 2". Ids in `lost` have no audio (404); an album
// page in `down` answers 503.
class TwoAlbums {
 public:
  explicit TwoAlbums(const std::set<std::string>& lost = {}, const std::string& down = "") {
    Album("u1", "7", "七", lost);
    Album("u2", "8", "八", lost);
    if (!down.empty()) {
      SiteAnswer busy;
      busy.status = 503;
      busy.body = "busy";
      site.Set(down, busy);
      site.Set(down + "?page=1", busy);
    }
  }

  std::string Address(const std::string& link) const { return site.Origin() + link; }

  ProgramResult Run(const fs::path& out, std::vector<std::string> arguments,
                    const std::string& typed = "") {
    arguments.insert(arguments.end(),
                     {"--output-dir", out.string(), "--jobs", "1", "--retries", "0"});
    return RunQuelloraDl(arguments, typed);
  }

  AlbumSite site;

 private:
  void Album(const std::string& owner, const std::string& number, const std::string& title,
             const std::set<std::string>& lost) {
    const std::string link = "/" + owner + "/album/" + number;
    site.Set(link, "<html><head><meta charset=\"utf-8\"></head><h1>" + title + " 全集</h1></html>");
    std::vector<std::string> hrefs;
    for (int n = 1; n <= 2; ++n) {
      const std::string id = std::to_string(100 * std::stoi(owner.substr(1)) + n);
      hrefs.push_back("/" + owner + "/sound/" + id);
      site.Set("/tracks/" + id + ".json",
               TrackJson(site.Origin() + "/audio/" + id + ".mp3", title,
                         title + " " + std::to_string(n)),
               "application/json; charset=utf-8");
      if (lost.count(id) == 0) site.Set("/audio/" + id + ".mp3", AudioBytes(600, n), "audio/mpeg");
    }
    site.Set(link + "?page=1", AlbumPage("", hrefs));
  }
};

std::string Line(const std::string& title, bool lost) {
  return lost ? FailedLineStart(title) + "：HTTP 404\r\n" : SavedLine(title);
}

// The transcript of one album of two tracks with the titles' prefix.
std::string AlbumLines(const std::string& prefix, const std::set<std::string>& lost,
                       const std::string& firstId) {
  const bool first = lost.count(firstId) > 0;
  const bool second = lost.count(std::to_string(std::stoi(firstId) + 1)) > 0;
  return CountsAndModePrompt(2) + Line(prefix + " 1", first) + Line(prefix + " 2", second) +
         ClosingLine(2 - first - second, first + second);
}

struct TwoCase {
  const char* name;
  std::set<std::string> lost;
  int exitCode;
};

class TwoAddresses : public ::testing::TestWithParam<TwoCase> {};

TEST_P(TwoAddresses, RunOneAlbumAfterTheOtherAndTheExitCodeCoversBoth) {
  const TwoCase& c = GetParam();
  TwoAlbums albums(c.lost);
  ScratchFolder out;
  const ProgramResult run = albums.Run(
      out.path(), {"--all", albums.Address("/u2/album/8"), albums.Address("/u1/album/7/")});
  EXPECT_EQ(run.exitCode, c.exitCode) << c.name << run.err;
  EXPECT_EQ(run.out, Banner() + AlbumLines("八", c.lost, "201") + AlbumLines("七", c.lost, "101"))
      << c.name;
  // The second album's pages are asked for once the first album is done.
  const std::vector<std::string> targets = albums.site.Targets();
  ASSERT_EQ(targets.size(), 12u) << c.name;
  EXPECT_EQ(targets[0], "/u2/album/8");
  EXPECT_EQ(targets[5], "/audio/202.mp3");
  EXPECT_EQ(targets[6], "/u1/album/7");
  EXPECT_EQ(fs::exists(out.path() / "八" / "八 1.MP3"), c.lost.count("201") == 0) << c.name;
  EXPECT_EQ(fs::exists(out.path() / "七" / "七 2.MP3"), c.lost.count("102") == 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoAddresses,
                         ::testing::Values(TwoCase{"all saved", {}, 0},
                                           TwoCase{"a track of the first fails", {"201"}, 1},
                                           TwoCase{"a track of the second fails", {"102"}, 1},
                                           TwoCase{"one of each fails", {"202", "101"}, 1}));

// A page that cannot be read in either album gives the exit code of a failed page; the other
// album is still downloaded.
TEST(TwoAddresses, AnAlbumPageThatFailsInEitherAlbumGivesExitCodeThree) {
  for (const std::string down : {"/u2/album/8", "/u1/album/7"}) {
    TwoAlbums albums({}, down);
    ScratchFolder out;
    const ProgramResult run = albums.Run(
        out.path(), {"--all", albums.Address("/u2/album/8"), albums.Address("/u1/album/7")});
    EXPECT_EQ(run.exitCode, 3) << down;
    EXPECT_EQ(run.err,
              "quellora-dl: album page: HTTP 503\n"
              "quellora-dl: track list page 1: HTTP 503\n")
        << down;
    const std::string other = down == "/u1/album/7" ? "八" : "七";
    EXPECT_TRUE(fs::exists(out.path() / other / (other + " 2.MP3"))) << down;
  }
}

// Without --all the mode is asked for each album in turn.
TEST(TwoAddresses, TheModeIsAskedForEachAlbum) {
  TwoAlbums albums;
  ScratchFolder out;
  const ProgramResult run = albums.Run(
      out.path(), {albums.Address("/u1/album/7"), albums.Address("/u2/album/8")}, "2\n1\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Banner() + CountsAndModePrompt(2) + AlbumLines("八", {}, "201"));
  EXPECT_FALSE(fs::exists(out.path() / "七"));
  EXPECT_TRUE(fs::exists(out.path() / "八" / "八 2.MP3"));
}

// --tracks picks positions within each album; {publisher}, which no listing names here, is the
// owner segment of the address; --playlist writes one playlist per album.
TEST(TwoAddresses, TracksPickWithinEachAlbumAndThePublisherIsTheOwner) {
  TwoAlbums albums;
  ScratchFolder out;
  const ProgramResult run =
      albums.Run(out.path(), {"--all", "--tracks", "2", "--playlist", "--output-template",
                              "{publisher}/{album}/{n} {title}", albums.Address("/u1/album/7"),
                              albums.Address("/u2/album/8")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Banner() + CountsAndModePrompt(2) + SavedLine("七 2") + ClosingLine(1, 0) +
                         CountsAndModePrompt(2) + SavedLine("八 2") + ClosingLine(1, 0));
  EXPECT_TRUE(fs::exists(out.path() / "u1" / "七" / "2 七 2.MP3"));
  EXPECT_TRUE(fs::exists(out.path() / "u2" / "八" / "2 八 2.MP3"));
  // Each album folder gets its own playlist.
  EXPECT_EQ(ReadWholeFile(out.path() / "u1" / "七" / "七.m3u8"),
            "#EXTM3U\n#EXTINF:-1,七 2\n2 七 2.MP3\n");
  EXPECT_TRUE(fs::exists(out.path() / "u2" / "八" / "八.m3u8"));
  for (const std::string& target : albums.site.Targets()) {
    EXPECT_EQ(target.find("01.json"), std::string::npos) << target;
  }
}

// Every line of the file, parsed.
std::vector<Json> EventsIn(const fs::path& file) {
  std::vector<Json> events;
  std::istringstream lines(ReadWholeFile(file));
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(Json::accept(line)) << line;
    if (Json::accept(line)) events.push_back(Json::parse(line));
  }
  return events;
}

TEST(TwoAddresses, EachAlbumIsChosenInTheEventsAndTheClosingEventCountsBoth) {
  TwoAlbums albums({"202"});
  ScratchFolder out;
  const fs::path file = out.path() / "events.jsonl";
  const std::string second = albums.Address("/u2/album/8?page=1");
  const ProgramResult run = albums.Run(
      out.path(), {"--all", "--events", file.string(), albums.Address("/u1/album/7"), second});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  std::vector<Json> chosen;
  const std::vector<Json> events = EventsIn(file);
  for (const Json& event : events) {
    EXPECT_NE(event["type"], "albums_listed");
    if (event["type"] == "album_chosen") chosen.push_back(event);
  }
  ASSERT_EQ(chosen.size(), 2u);
  // The name is the album page's heading, cleaned as a listed name is; no index, as nothing was
  // listed, but the address as given.
  EXPECT_EQ(chosen[0]["address"], albums.Address("/u1/album/7"));
  EXPECT_EQ(chosen[0]["name"], "七全集");
  EXPECT_EQ(chosen[0]["tracks"], 2);
  EXPECT_FALSE(chosen[0].contains("index"));
  EXPECT_EQ(chosen[1]["address"], second);
  EXPECT_EQ(chosen[1]["name"], "八全集");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["type"], "run_ended");
  EXPECT_EQ(events.back()["saved"], 3);
  EXPECT_EQ(events.back()["failed"], 1);
  EXPECT_EQ(events.back()["exit_code"], 1);
}

// The demo service heads its album pages with the album's name: the address gives the name the
// listing gives, in a GBK page too.
TEST(AlbumAddressEvents, TheNameIsTheListedOneOnTheDemoService) {
  DemoService demo({"--audio-bytes", "500"});
  ASSERT_TRUE(demo.Started());
  ScratchFolder out;
  const fs::path listedFile = out.path() / "listed.jsonl";
  RunQuelloraDl({"--origin", demo.Origin(), "--output-dir", out.path().string(), "--events",
                 listedFile.string()},
                "三国\n\n");
  const std::vector<Json> listed = EventsIn(listedFile);
  ASSERT_FALSE(listed.empty());
  ASSERT_EQ(listed[0]["albums"].size(), 2u);
  for (const Json& album : listed[0]["albums"]) {
    const fs::path file = out.path() / "address.jsonl";
    const std::string address = demo.Origin() + album["link"].get<std::string>();
    const ProgramResult run = RunQuelloraDl(
        {"--output-dir", out.path().string(), "--events", file.string(), address}, "");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Json> events = EventsIn(file);
    ASSERT_EQ(events.size(), 2u) << address;
    EXPECT_EQ(events[0]["type"], "album_chosen");
    EXPECT_EQ(events[0]["name"], album["name"]) << address;
    EXPECT_EQ(events[0]["address"], address);
  }
}

}  // namespace
}  // namespace quellora::testing
