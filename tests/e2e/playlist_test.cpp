// --playlist on the built program: the album's playlist lists the tracks there after the run, in
// album order, with paths relative to it; skipped tracks are listed, failed ones are not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

// Fixture: one album "三国" of four tracks, ids 1 to 4, titled 一 to 四. Each has its own description
// and its own audio.
class PlaylistRun : public ::testing::Test {
 protected:
  PlaylistRun() {
    site.Set("/search/a", SearchPage({{"/u1/album/7", "三国", "P"}}));
    site.Set("/u1/album/7?page=1",
             AlbumPage("", {"/u1/sound/1", "/u1/sound/2", "/u1/sound/3", "/u1/sound/4"}));
    const std::vector<std::string> titles = {"一", "二", "三", "四"};
    for (int i = 1; i <= 4; ++i) {
      const std::string id = std::to_string(i);
      site.Set("/tracks/" + id + ".json",
               TrackJson(site.Origin() + "/audio/" + id + ".mp3", "三国", titles[i - 1]),
               "application/json; charset=utf-8");
      // AudioBytes(1000 + i, i) gives sizes of 1001 to 1004 bytes with seed i, so no two tracks
      // share their bytes.
      site.Set("/audio/" + id + ".mp3", AudioBytes(1000 + i, i), "audio/mpeg");
    }
  }
  // Every run uses the same archive in `state`, so a track saved by one run is found by the next.
  ProgramResult Run(std::vector<std::string> extra) {
    std::vector<std::string> arguments = {
        "--origin",  site.Origin(), "--output-dir", out.path().string(),
        "--retries", "0",           "--archive",    (state.path() / "archive.sqlite").string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunQuelloraDl(arguments, "a\n1\n1\n");
  }

  AlbumSite site;
  ScratchFolder out;
  ScratchFolder state;
};

TEST_F(PlaylistRun, ListsSavedAndSkippedTracksInAlbumOrderButNotFailedOnes) {
  // Track 2 was saved by an earlier run, under the default names.
  ASSERT_EQ(Run({"--tracks", "2"}).exitCode, 0);
  SiteAnswer gone;
  gone.status = 404;
  gone.body = "gone";
  gone.contentType = "text/plain";
  // Track 3's audio now answers 404, so that track fails and the run exits with 1.
  site.Set("/audio/3.mp3", gone);
  // New saves follow the template and get the track number, as in "1 一.MP3". Track 2 keeps its
  // earlier name "二.MP3", and the playlist points at that file.
  const ProgramResult run =
      Run({"--playlist", "--output-template", "{album}/{n:0} {title}", "--jobs", "3"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // The playlist sits in the album folder and holds paths relative to it, ordered by album
  // position (1, 2, 4), not by file name. Track 3 has no entry.
  EXPECT_EQ(ReadWholeFile(out.path() / "三国" / "三国.m3u8"),
            "#EXTM3U\n"
            "#EXTINF:-1,一\n1 一.MP3\n"
            "#EXTINF:-1,二\n二.MP3\n"
            "#EXTINF:-1,四\n4 四.MP3\n");
  EXPECT_EQ(FilesBelow(out.path()), (std::vector<std::string>{"三国/1 一.MP3", "三国/4 四.MP3",
                                                              "三国/三国.m3u8", "三国/二.MP3"}));
}

TEST_F(PlaylistRun, EachRunWritesThePlaylistAgainAndWithoutTheOptionNone) {
  ASSERT_EQ(Run({"--tracks", "1"}).exitCode, 0);
  // Without --playlist, only the audio file is written.
  EXPECT_EQ(FilesBelow(out.path()), std::vector<std::string>{"三国/一.MP3"});
  ASSERT_EQ(Run({"--playlist", "--tracks", "1,4"}).exitCode, 0);
  // Only the tracks chosen by --tracks are listed: 一 was already saved and 四 was saved now, and
  // the playlist holds both.
  EXPECT_EQ(ReadWholeFile(out.path() / "三国" / "三国.m3u8"),
            "#EXTM3U\n#EXTINF:-1,一\n一.MP3\n#EXTINF:-1,四\n四.MP3\n");
}

}  // namespace
}  // namespace quellora::testing
