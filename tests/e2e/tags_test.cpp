// --tags on the built program against the demo service: each saved file carries its own track's
// fields in one ID3v2.4 tag (the service's own tag updated, not doubled), the archive records the
// tagged file, and the transcript is that of the same run without the option.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <string>

#include "archive/download_archive.h"
#include "archive/file_digest.h"
#include "runtime/codepage.h"
#include "support/album_site.h"
#include "support/demo_service.h"
#include "support/mp3_file.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

namespace fs = std::filesystem;

class TagsRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(demo.Started()) << "QUELLORA_BIN_DIR set?"; }
  ProgramResult Run(const fs::path& folder, std::vector<std::string> extra) {
    std::vector<std::string> arguments = {
        "--origin", demo.Origin(), "--output-dir",      folder.string(),
        "--tracks", "1,3,25",      "--output-template", "{album}/{n:0} {title}"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunQuelloraDl(arguments, "三国\n1\n1\n");
  }
  std::string ServedAudio(const std::string& id) {
    httplib::Client client(demo.Origin());
    const auto answer = client.Get("/audio/" + id + ".mp3");
    return answer ? answer->body : std::string();
  }

  DemoService demo{{"--audio-bytes", "8192"}};
  ScratchFolder plain;
  ScratchFolder tagged;
  ScratchFolder state;
};

TEST_F(TagsRun, EachFileCarriesItsOwnTrackFieldsInOneTagWithTheSameTranscript) {
  const ProgramResult without = Run(plain.path(), {});
  ASSERT_EQ(without.exitCode, 0) << without.err;
  const fs::path archive = state.path() / "archive.sqlite";
  const ProgramResult with = Run(tagged.path(), {"--tags", "--archive", archive.string()});
  ASSERT_EQ(with.exitCode, 0) << with.err;
  EXPECT_EQ(with.out, without.out);
  EXPECT_EQ(with.err, "");

  struct Case {
    const char* id;
    const char* file;
    const char* title;
    const char* track;
  };
  const Case cases[] = {
      {"10001", "01 第01回 宴桃园豪杰三结义.MP3", "第01回 宴桃园豪杰三结义", "1/25"},
      {"10003", "03 第03回 吕布_貂蝉_ 连环计.MP3", "第03回 吕布/貂蝉: 连环计", "3/25"},
      {"10025", "25 第25回 秋风五丈原.MP3", "第25回 秋风五丈原", "25/25"},
  };
  auto opened = DownloadArchive::Open(archive);
  ASSERT_TRUE(opened.ok()) << opened.error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const fs::path file = tagged.path() / "三国演义" / c.file;
    const Mp3Facts facts = ReadMp3File(file);
    EXPECT_EQ(facts.leadingTags, 1);
    EXPECT_EQ(facts.tagVersion, 4u);
    EXPECT_EQ(facts.titleFrames, 1);
    EXPECT_EQ(facts.title, c.title);
    EXPECT_EQ(facts.album, "三国演义");
    EXPECT_EQ(facts.track, c.track);
    EXPECT_EQ(facts.artist, "OldWangStoryStudio");
    EXPECT_EQ(facts.comment, std::string("track ") + c.id) << "the service's own frame stays";
    EXPECT_EQ(facts.firstFrame, static_cast<long>(facts.audioAt));
    // The frames after the tag are the service's, byte for byte.
    const std::string served = ServedAudio(c.id);
    const std::string saved = ReadWholeFile(file);
    EXPECT_EQ(saved.substr(facts.audioAt), served.substr(ReadMp3(served).audioAt));
    // Without --tags the file is what the service sent.
    EXPECT_EQ(ReadWholeFile(plain.path() / "三国演义" / c.file), served);
    const auto row =
        opened.value->FindSaved(FromUtf8(demo.Origin()), FromUtf8(c.id), tagged.path());
    ASSERT_TRUE(row.ok() && row.value);
    EXPECT_EQ(row.value->size, fs::file_size(file));
    EXPECT_EQ(row.value->sha256, FileSha256Hex(file).value_or("?"));
  }
}

// An answer the download takes for audio (its type says nothing else) but that holds no MPEG
// frame fails the track under --tags, with every other track saved and tagged as usual.
TEST(TagsFailure, AnAnswerThatIsNoMpegAudioFailsItsTrackAndLeavesNoFile) {
  AlbumSite site;
  site.Set("/search/a", SearchPage({{"/u1/album/7", "A", "Pub"}}));
  site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/1", "/u1/sound/2", "/u1/sound/3"}));
  const std::string bodies[] = {Mp3Frames(5, '1'), AudioBytes(3000, 2), Mp3Frames(5, '3')};
  for (int i = 1; i <= 3; ++i) {
    const std::string id = std::to_string(i);
    site.Set("/tracks/" + id + ".json",
             TrackJson(site.Origin() + "/audio/" + id + ".mp3", "Album", "T" + id),
             "application/json; charset=utf-8");
    site.Set("/audio/" + id + ".mp3", bodies[i - 1], "application/octet-stream");
  }
  ScratchFolder out;
  const ProgramResult run =
      RunQuelloraDl({"--origin", site.Origin(), "--output-dir", out.path().string(), "--jobs", "4",
                     "--retry-wait", "0", "--tags"},
                    "a\n1\n1\n");
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.out.find(FailedLineStart("T2") + "：cannot tag: not MPEG audio\r\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(ClosingLine(2, 1)), std::string::npos) << run.out;
  EXPECT_EQ(FilesBelow(out.path()), (std::vector<std::string>{"Album/T1.MP3", "Album/T3.MP3"}));
  for (int i : {1, 3}) {
    const Mp3Facts facts = ReadMp3File(out.path() / "Album" / ("T" + std::to_string(i) + ".MP3"));
    EXPECT_EQ(facts.track, std::to_string(i) + "/3");
    EXPECT_EQ(facts.artist, "Pub");
  }
}

}  // namespace
}  // namespace quellora::testing
