/*
 * Checks the M3U8 playlists written for albums. PlaylistText renders entries as "#EXTINF" lines
 * with paths relative to the playlist's folder. PlaylistFile names the file after the album, made
 * safe and cut to fit. WritePlaylists groups entries by playlist path, writes each file whole and
 * returns one message per playlist it could not write.
 */
#include "engine/playlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;

TEST(Playlist, ListsTitlesAndRelativePathsInOrder) {
  const fs::path folder = "/out/三国";
  const fs::path list = folder / "三国.m3u8";
  const std::vector<PlaylistEntry> entries = {
      {list, folder / "02 第二回.MP3", "第二回"},
      {list, folder / "CD 1" / "01 One.MP3", "One"},
      {list, "/out/Old/x.MP3", "Line\nbreak\x01"},
      {list, folder / "#7.MP3", ""},
  };
  // Paths use "/" and may climb with "../". Newlines and control bytes in a title become the three
  // bytes shown, so an entry stays on its lines. An empty title falls back to the file's stem, and
  // a path starting with "#" gets "./" so it is not read as a directive.
  EXPECT_EQ(PlaylistText(folder, entries),
            "#EXTM3U\n"
            "#EXTINF:-1,第二回\n02 第二回.MP3\n"
            "#EXTINF:-1,One\nCD 1/01 One.MP3\n"
            "#EXTINF:-1,Line\xEF\xBF\xBD"
            "break\xEF\xBF\xBD\n../Old/x.MP3\n"
            "#EXTINF:-1,#7\n./#7.MP3\n");
}

TEST(Playlist, TheFileIsNamedAfterTheAlbum) {
  EXPECT_EQ(PlaylistFile("/out/A", "三国/演义"), fs::path("/out/A/三国_演义.m3u8"));
  EXPECT_EQ(PlaylistFile("/out", ""), fs::path("/out/_.m3u8"));
  // Traced: 300 x's plus ".m3u8" exceeds 255 bytes, so the album part is cut and the extension
  // kept.
  const fs::path longName = PlaylistFile("/out", std::string(300, 'x'));
  EXPECT_EQ(longName.filename().string().size(), 255u);
  EXPECT_TRUE(longName.string().ends_with("x.m3u8"));
}

TEST(Playlist, WritesEachPlaylistWholeWithItsOwnEntries) {
  testing::ScratchFolder scratch;
  const fs::path a = scratch.path() / "A" / "A.m3u8";
  const fs::path b = scratch.path() / "B.m3u8";
  testing::WriteWholeFile(b, "old");
  // Entries for one playlist need not be adjacent: a's two entries are written in their order
  // around b's. The folder A is created, and b's old content is replaced.
  const std::vector<std::string> failures = WritePlaylists({
      {a, scratch.path() / "A" / "1.MP3", "1"},
      {b, scratch.path() / "2.MP3", "2"},
      {a, scratch.path() / "A" / "3.MP3", "3"},
  });
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_EQ(testing::ReadWholeFile(a), "#EXTM3U\n#EXTINF:-1,1\n1.MP3\n#EXTINF:-1,3\n3.MP3\n");
  EXPECT_EQ(testing::ReadWholeFile(b), "#EXTM3U\n#EXTINF:-1,2\n2.MP3\n");
  // Nothing else is left in the folders: the pending files took their names.
  EXPECT_EQ(testing::FilesBelow(scratch.path()), (std::vector<std::string>{"A/A.m3u8", "B.m3u8"}));
}

TEST(Playlist, APlaylistThatCannotBeWrittenIsReported) {
  testing::ScratchFolder scratch;
  // Its folder's place is taken by a file.
  testing::WriteWholeFile(scratch.path() / "A", "a file");
  const std::vector<std::string> failures =
      WritePlaylists({{scratch.path() / "A" / "A.m3u8", scratch.path() / "1.MP3", "1"}});
  // One failing playlist yields exactly one message.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].starts_with("cannot write the playlist \"")) << failures[0];
}

}  // namespace
}  // namespace quellora
