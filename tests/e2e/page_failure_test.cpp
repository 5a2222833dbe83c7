// A search, album page or track list page that cannot be fetched is told apart from one that
// lists nothing: standard output stays the dialogue's own, a one-line reason goes to stderr and
// the exit code is 3.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"
#include "support/socket_servers.h"

namespace quellora::testing {
namespace {

// Exit code for a search, album page or track list page that could not be fetched. Every failing
// case here expects it, while a search answered with 404 expects 0.
constexpr int kExitPagesFailed = 3;

// Runs the built program against `origin` and saves into `out`, with no wait between tries.
// `retries` defaults to "0", so a failing page is asked for once. The input answers the three
// prompts: "a" as the name, then 1 and 1.
ProgramResult RunAgainst(const std::string& origin, const ScratchFolder& out,
                         const std::string& retries = "0") {
  return RunQuelloraDl({"--origin", origin, "--output-dir", out.path().string(), "--retries",
                        retries, "--retry-wait", "0"},
                       "a\n1\n1\n");
}

TEST(PageFailure, AnUnreachableServiceIsNamedOnStderr) {
  ScratchFolder out;
  // Nothing is served on this port, and the expected stderr reports the connection as refused. It
  // names the host and port as they were given.
  const std::string server = "127.0.0.1:" + std::to_string(ClosedPort());
  const ProgramResult run = RunAgainst("http://" + server, out);
  EXPECT_EQ(run.exitCode, kExitPagesFailed) << run.err;
  // The dialogue still runs to its end, with an empty listing and zero counts. The failure shows
  // only in the exit code and on stderr.
  EXPECT_EQ(run.out, BannerAndNamePrompt() + ListingAndIndexPrompt({}) + CountsAndModePrompt(0));
  EXPECT_EQ(run.err, "quellora-dl: search page: cannot reach " + server + ": connection refused\n");
}

TEST(PageFailure, ASearchAnsweredWith503IsRetriedThenReported) {
  AlbumSite site;
  ScratchFolder out;
  SiteAnswer unavailable;
  unavailable.status = 503;
  unavailable.body = "busy";
  site.Set("/search/a", unavailable);
  // One retry makes two requests for /search/a, which the reason reports as "2 tries".
  const ProgramResult run = RunAgainst(site.Origin(), out, "1");
  EXPECT_EQ(run.exitCode, kExitPagesFailed) << run.err;
  EXPECT_EQ(run.out, BannerAndNamePrompt() + ListingAndIndexPrompt({}) + CountsAndModePrompt(0));
  EXPECT_EQ(run.err, "quellora-dl: search page: HTTP 503, 2 tries\n");
  // Once the first answer failed, the second one is not asked for.
  EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/search/a", "/search/a"}));
}

TEST(PageFailure, AFailedTrackListPageIsReportedAndTheOtherPagesTracksAreStillSaved) {
  AlbumSite site;
  ScratchFolder out;
  site.Set("/search/a", SearchPage({{"/u1/album/7", "A", "P"}}));
  // The first page links to pages 1 and 2 through data-page attributes. Track 1 is listed both
  // here and on page 1, yet the counts show one track.
  site.Set("/u1/album/7", AlbumPage("<a data-page='1'></a><a data-page='2'></a>", {"/u1/sound/1"}));
  site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/1"}));
  SiteAnswer broken;
  broken.status = 500;
  broken.body = "oops";
  // Page 2 answers 500. With retries at "0", its stderr line carries no count of tries.
  site.Set("/u1/album/7?page=2", broken);
  site.Set("/tracks/1.json", TrackJson(site.Origin() + "/audio/1.mp3", "A", "One"),
           "application/json; charset=utf-8");
  site.Set("/audio/1.mp3", AudioBytes(500, 1), "audio/mpeg");
  const ProgramResult run = RunAgainst(site.Origin(), out);
  // A failed page sets exit code 3 even though every track that was found was saved.
  EXPECT_EQ(run.exitCode, kExitPagesFailed) << run.err;
  EXPECT_EQ(run.out, BannerAndNamePrompt() + ListingAndIndexPrompt({{"A", "P"}}) +
                         CountsAndModePrompt(1) + SavedLine("One") + ClosingLine(1, 0));
  EXPECT_EQ(run.err, "quellora-dl: track list page 2: HTTP 500\n");
  // The file is named after the track title with the .MP3 suffix, inside the album folder "A".
  EXPECT_EQ(ReadWholeFile(out.path() / "A" / "One.MP3"), AudioBytes(500, 1));
}

// Some services answer a search that matched nothing with 404: that is not a failure.
TEST(PageFailure, ASearchAnsweredWith404FoundNothing) {
  AlbumSite site;
  ScratchFolder out;
  // Nothing is set for /search/a, so the site answers it with 404, as the unset album page in the
  // next test also shows.
  const ProgramResult run = RunAgainst(site.Origin(), out);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, BannerAndNamePrompt() + ListingAndIndexPrompt({}) + CountsAndModePrompt(0));
}

TEST(PageFailure, AFailedAlbumPageIsReported) {
  AlbumSite site;
  ScratchFolder out;
  site.Set("/search/a", SearchPage({{"/u1/album/9", "A", "P"}}));
  // /u1/album/9 has no answer, so the album page gets 404. Track list page 1 is still asked for
  // and fails too, and both reasons go to stderr in that order.
  const ProgramResult run = RunAgainst(site.Origin(), out);
  EXPECT_EQ(run.exitCode, kExitPagesFailed) << run.err;
  EXPECT_EQ(run.out,
            BannerAndNamePrompt() + ListingAndIndexPrompt({{"A", "P"}}) + CountsAndModePrompt(0));
  EXPECT_EQ(run.err,
            "quellora-dl: album page: HTTP 404\nquellora-dl: track list page 1: HTTP 404\n");
}

}  // namespace
}  // namespace quellora::testing
