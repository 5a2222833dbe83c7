// An album given by its address, through the built program: the same tracks, lines and files as
// the dialogue that chooses it from a search, its origin taken from the address, and an argument
// that is no album page refused before any request.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/album_site.h"
#include "support/demo_service.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

namespace fs = std::filesystem;

// The demo service's first album for 三国 (25 tracks on three pages), given by the forms of its
// address a browser may show. No --origin: the address's own host and port are the origin.
TEST(AlbumAddress, SavesWhatTheDialogueSavesForThatAlbum) {
  DemoService demo({"--audio-bytes", "3000"});
  ASSERT_TRUE(demo.Started());
  ScratchFolder chosenOut;
  const ProgramResult chosen = RunQuelloraDl(
      {"--origin", demo.Origin(), "--output-dir", chosenOut.path().string()}, "三国\n1\n1\n");
  ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
  ASSERT_EQ(FilesUnder(chosenOut.path()).size(), 25u);

  for (const std::string path :
       {"/u1001/album/7", "/u1001/album/7/", "/u1001/album/7?page=2", "/u1001/album/7#tracks"}) {
    ScratchFolder out;
    const ProgramResult run =
        RunQuelloraDl({"--output-dir", out.path().string(), "--all", demo.Origin() + path}, "");
    EXPECT_EQ(run.exitCode, 0) << path << run.err;
    EXPECT_EQ(run.err, "") << path;
    EXPECT_EQ(run.out, Banner() + CountsAndModePrompt(25) + TrackLines(chosen)) << path;
    EXPECT_EQ(FilesUnder(out.path()), FilesUnder(chosenOut.path())) << path;
  }
}

// An album of one page with one track, 曲 of 专辑 (700 bytes of audio).
void ScriptOneTrackAlbum(AlbumSite& site) {
  site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/101"}));
  site.Set("/tracks/101.json", TrackJson(site.Origin() + "/audio/101.mp3", "专辑", "曲"),
           "application/json; charset=utf-8");
  site.Set("/audio/101.mp3", AudioBytes(700, 1), "audio/mpeg");
}

// Without --all the mode is asked as after an index; an answer other than 1 downloads nothing.
TEST(AlbumAddress, AsksTheDownloadModeWithoutAll) {
  AlbumSite site;
  ScriptOneTrackAlbum(site);
  const std::string address = site.Origin() + "/u1/album/7";
  for (const auto& [typed, saved] :
       std::vector<std::pair<std::string, bool>>{{"1\n", true}, {"2\n", false}, {"", false}}) {
    ScratchFolder out;
    const ProgramResult run =
        RunQuelloraDl({"--output-dir", out.path().string(), "--jobs", "1", address}, typed);
    EXPECT_EQ(run.exitCode, 0) << typed << run.err;
    const std::string lines = saved ? SavedLine("曲") + ClosingLine(1, 0) : "";
    EXPECT_EQ(run.out, Banner() + CountsAndModePrompt(1) + lines) << typed;
    EXPECT_EQ(fs::exists(out.path() / "专辑" / "曲.MP3"), saved) << typed;
  }
}

// The same album given twice (another page of it here) is downloaded once: one dialogue, one
// file per track, no second copy under numbered names.
TEST(AlbumAddress, AnAlbumGivenTwiceIsDownloadedOnce) {
  AlbumSite site;
  ScriptOneTrackAlbum(site);
  ScratchFolder out;
  const ProgramResult run =
      RunQuelloraDl({"--output-dir", out.path().string(), "--all", site.Origin() + "/u1/album/7",
                     site.Origin() + "/u1/album/7?page=2"},
                    "");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Banner() + CountsAndModePrompt(1) + SavedLine("曲") + ClosingLine(1, 0));
  EXPECT_NE(run.err.find("names the same album as"), std::string::npos) << run.err;
  const std::map<std::string, std::string> files = FilesUnder(out.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->second, AudioBytes(700, 1));
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;  // "@" stands for the site's origin
  const char* message;                 // a part of the message on stderr
};

class RefusedAddress : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedAddress, IsAUsageErrorBeforeAnyRequest) {
  const RefusedCase& c = GetParam();
  AlbumSite site;
  site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/101"}));
  std::vector<std::string> arguments = {"--all"};
  for (const std::string& argument : c.arguments) {
    arguments.push_back(argument[0] == '@' ? site.Origin() + argument.substr(1) : argument);
  }
  ScratchFolder out;
  arguments.insert(arguments.end(), {"--output-dir", out.path().string()});
  const ProgramResult run = RunQuelloraDl(arguments, "1\n");
  EXPECT_EQ(run.exitCode, 2) << c.name;
  EXPECT_EQ(run.out, "") << c.name;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
  EXPECT_TRUE(site.Targets().empty()) << c.name;
  EXPECT_TRUE(fs::is_empty(out.path())) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedAddress,
    ::testing::Values(
        RefusedCase{"track page", {"@/u1/sound/101"}, "is not an album page address"},
        RefusedCase{"search page", {"@/search/x"}, "its path is not /u<digits>/album/<digits>"},
        RefusedCase{"other query", {"@/u1/album/7?from=share"}, "its query is not page=<digits>"},
        RefusedCase{"a name, not an address", {"三国"}, "\"三国\" is not an album page address"},
        RefusedCase{"no scheme", {"127.0.0.1/u1/album/7"}, "not an absolute http"},
        // One bad address refuses the whole command, also after a good one.
        RefusedCase{"good then bad",
                    {"@/u1/album/7", "@/u1/album/x"},
                    "/u1/album/x\" is not an album page address"},
        // The address names the album: a name or an index would contradict it.
        RefusedCase{"with --album", {"--album", "x", "@/u1/album/7"}, "--album or --index"},
        RefusedCase{"with --index", {"@/u1/album/7", "--index", "1"}, "--album or --index"}));

// One scripted album, the same on any site: the description's audio lies on the site itself.
void ServeAlbum(AlbumSite& site) {
  site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/101"}));
  site.Set("/tracks/101.json", TrackJson(site.Origin() + "/audio/101.mp3", "专辑", "曲"),
           "application/json; charset=utf-8");
  site.Set("/audio/101.mp3", AudioBytes(900, 2), "audio/mpeg");
}

TEST(AlbumAddress, AnAddressOnAnotherHostIsTheOriginOfItsAlbum) {
  AlbumSite site;
  ServeAlbum(site);
  ScratchFolder out;
  // Without --origin every request goes to the address's host, none to the built-in origin.
  const ProgramResult run = RunQuelloraDl(
      {"--output-dir", out.path().string(), "--all", "--jobs", "1", site.Origin() + "/u1/album/7"},
      "");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/u1/album/7", "/u1/album/7?page=1",
                                                      "/tracks/101.json", "/audio/101.mp3"}));
  EXPECT_EQ(ReadWholeFile(out.path() / "专辑" / "曲.MP3"), AudioBytes(900, 2));
}

TEST(AlbumAddress, OriginOptionWinsOverTheAddressHost) {
  AlbumSite named;  // the address names this one
  ServeAlbum(named);
  AlbumSite origin;  // --origin says to talk to this one
  ServeAlbum(origin);
  ScratchFolder out;
  const ProgramResult run =
      RunQuelloraDl({"--output-dir", out.path().string(), "--all", "--jobs", "1", "--origin",
                     origin.Origin(), named.Origin() + "/u1/album/7?page=1"},
                    "");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(named.Targets().empty());
  EXPECT_EQ(origin.Targets(), (std::vector<std::string>{"/u1/album/7", "/u1/album/7?page=1",
                                                        "/tracks/101.json", "/audio/101.mp3"}));
}

// The archive keys a track by origin and id: an address on the origin a search used finds the
// tracks that search saved, and skips them without a request.
TEST(AlbumAddress, FindsInTheArchiveWhatTheDialogueSaved) {
  AlbumSite site;
  ServeAlbum(site);
  site.Set("/search/name", SearchPage({{"/u1/album/7", "专辑", "某人"}}));
  ScratchFolder out;
  const std::string archive = (out.path() / "archive.sqlite").string();
  const ProgramResult chosen =
      RunQuelloraDl({"--origin", site.Origin(), "--output-dir", out.path().string(), "--archive",
                     archive, "--album", "name", "--index", "1", "--all"},
                    "");
  ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
  const std::size_t before = site.Targets().size();
  const ProgramResult run = RunQuelloraDl({"--output-dir", out.path().string(), "--archive",
                                           archive, "--all", site.Origin() + "/u1/album/7"},
                                          "");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(TrackLines(run), SkippedLine("曲", "已下载") + ClosingLineWithSkips(0, 1, 0));
  const std::vector<std::string> targets = site.Targets();
  EXPECT_EQ(std::vector<std::string>(targets.begin() + static_cast<long>(before), targets.end()),
            (std::vector<std::string>{"/u1/album/7", "/u1/album/7?page=1"}));
}

}  // namespace
}  // namespace quellora::testing
