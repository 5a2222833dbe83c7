// The ID3v2.4 tag written into a track's file (--tags), read back with TagLib: our fields in one
// tag in front of the untouched frames, a server's own tag updated field by field, and a file
// that is no MPEG audio left as it was with a reason.
#include "engine/track_tags.h"

#include <gtest/gtest.h>

#include <string>

#include "support/mp3_file.h"
#include "support/scratch_folder.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;
using testing::Mp3Facts;
using testing::Mp3Frames;
using testing::ReadMp3File;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::ServerTag;
using testing::WriteWholeFile;

TrackTags Fields() {
  TrackTags tags;
  tags.title = "第03回 吕布/貂蝉: 连环计 𠀀";
  tags.album = "三国演义";
  tags.artist = "OldWangStoryStudio";
  tags.number = 3;
  tags.count = 25;
  return tags;
}

TEST(TrackTags, AFileWithoutATagGetsOneV24TagInFrontOfItsUntouchedFrames) {
  ScratchFolder folder;
  const fs::path file = folder.path() / "a.mp3";
  const std::string audio = Mp3Frames(6, 'a');
  WriteWholeFile(file, audio);
  ASSERT_EQ(WriteTrackTags(file, Fields()), std::nullopt);
  const Mp3Facts facts = ReadMp3File(file);
  EXPECT_EQ(facts.leadingTags, 1);
  EXPECT_EQ(facts.tagVersion, 4u);
  EXPECT_EQ(facts.title, Fields().title);
  EXPECT_EQ(facts.album, "三国演义");
  EXPECT_EQ(facts.artist, "OldWangStoryStudio");
  EXPECT_EQ(facts.track, "3/25");
  EXPECT_TRUE(facts.frameSyncAtAudio);
  EXPECT_EQ(facts.firstFrame, static_cast<long>(facts.audioAt));
  EXPECT_EQ(ReadWholeFile(file).substr(facts.audioAt), audio) << "the audio bytes stay as they are";
}

TEST(TrackTags, TheTextFramesAreUtf8) {
  ScratchFolder folder;
  const fs::path file = folder.path() / "a.mp3";
  WriteWholeFile(file, Mp3Frames(2, 'a'));
  ASSERT_EQ(WriteTrackTags(file, Fields()), std::nullopt);
  // A v2.4 text frame: 10-byte frame header, then the encoding byte, 3 for UTF-8.
  const std::string bytes = ReadWholeFile(file);
  const std::size_t title = bytes.find("TIT2");
  ASSERT_NE(title, std::string::npos);
  EXPECT_EQ(bytes[title + 10], '\x03');
  EXPECT_NE(bytes.find("三国演义"), std::string::npos);
}

TEST(TrackTags, AServersOwnTagIsUpdatedFieldByFieldNotDuplicated) {
  ScratchFolder folder;
  const fs::path file = folder.path() / "a.mp3";
  const std::string audio = Mp3Frames(4, 'b');
  WriteWholeFile(file, ServerTag("Old title", "Spoken Word", "from the server") + audio);
  TrackTags tags = Fields();
  tags.count = 0;  // the number alone
  ASSERT_EQ(WriteTrackTags(file, tags), std::nullopt);
  const Mp3Facts facts = ReadMp3File(file);
  EXPECT_EQ(facts.leadingTags, 1);
  EXPECT_EQ(facts.tagVersion, 4u);
  EXPECT_EQ(facts.titleFrames, 1);
  EXPECT_EQ(facts.title, tags.title);
  EXPECT_EQ(facts.track, "3");
  EXPECT_EQ(facts.genre, "Spoken Word") << "the server's other frames stay";
  EXPECT_EQ(facts.comment, "from the server");
  EXPECT_EQ(facts.firstFrame, static_cast<long>(facts.audioAt));
  EXPECT_EQ(ReadWholeFile(file).substr(facts.audioAt), audio);
}

TEST(TrackTags, TaggingTwiceKeepsOneTag) {
  ScratchFolder folder;
  const fs::path file = folder.path() / "a.mp3";
  WriteWholeFile(file, Mp3Frames(3, 'c'));
  ASSERT_EQ(WriteTrackTags(file, Fields()), std::nullopt);
  TrackTags other = Fields();
  other.title = "Another";
  other.album.clear();  // an empty field leaves the one there
  ASSERT_EQ(WriteTrackTags(file, other), std::nullopt);
  const Mp3Facts facts = ReadMp3File(file);
  EXPECT_EQ(facts.leadingTags, 1);
  EXPECT_EQ(facts.titleFrames, 1);
  EXPECT_EQ(facts.title, "Another");
  EXPECT_EQ(facts.album, "三国演义");
}

TEST(TrackTags, AFileThatIsNoMpegAudioIsLeftAsItWasWithAReason) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"a page", "<!DOCTYPE html><html><body>Please log in</body></html>\n"},
      {"an empty file", ""},
      {"other bytes", std::string(5000, 'x')},
      {"a tag and nothing else", ServerTag("Only a tag", "", "")},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder.path() / "a.mp3";
    WriteWholeFile(file, c.bytes);
    EXPECT_EQ(WriteTrackTags(file, Fields()), "cannot tag: not MPEG audio");
    EXPECT_EQ(ReadWholeFile(file), c.bytes);
  }
  EXPECT_EQ(WriteTrackTags(folder.path() / "missing.mp3", Fields()),
            "cannot tag: the file cannot be opened");
  EXPECT_FALSE(fs::exists(folder.path() / "missing.mp3"));
}

}  // namespace
}  // namespace quellora
