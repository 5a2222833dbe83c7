// A run with --tags against sources in memory: the tag goes into the whole file before it is
// hashed and named, so the archive records the tagged file; a download continued across runs is
// tagged once, after its last byte; a tag that cannot be written fails the track and leaves
// nothing behind.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/download_archive.h"
#include "archive/file_digest.h"
#include "engine/download_run.h"
#include "runtime/codepage.h"
#include "support/album_site.h"
#include "support/mp3_file.h"
#include "support/scratch_folder.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;
using testing::FilesBelow;
using testing::Mp3Facts;
using testing::Mp3Frames;
using testing::ReadMp3File;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::TrackJson;

constexpr const char* kOrigin = "http://service.test";
constexpr const char* kAudio = "http://media.test/7.mp3";

class OneTrack : public PageSource {
 public:
  PageRead Page(std::string_view) override { return {Text(), Outcome::Done()}; }
  PageRead Description(std::string_view) override {
    PageRead answer{Text(), Outcome::Done()};
    answer.body = FromUtf8(TrackJson(kAudio, "三国演义", "第02回 张翼德怒鞭督邮"));
    return answer;
  }
};

// Serves bytes from offset resume.length, cut after cutAt bytes of the file on the first try
// when cutAt is set; every try appends to what the file holds, as a continued download does.
class ServedAudio : public AudioSource {
 public:
  Outcome Download(const Text&, const fs::path& file, ResumePoint& resume,
                   const DownloadProgress& progress) override {
    starts.push_back(resume.length);
    const auto total = static_cast<std::int64_t>(bytes.size());
    const std::int64_t end = cutAt > 0 ? cutAt : total;
    cutAt = 0;
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(bytes.data() + resume.length, static_cast<std::streamsize>(end - resume.length));
    out.close();
    resume = ResumePoint{end, "\"v1\"", total};
    progress(end, total);
    Outcome result = Outcome::Done();
    result.status = 200;
    result.etag = "\"v1\"";
    if (end < total) result.Fail(FailureKind::kCutShort, "body cut short");
    return result;
  }
  std::string bytes;
  std::int64_t cutAt = 0;
  std::vector<std::int64_t> starts;
};

class TaggedRun : public ::testing::Test {
 protected:
  TaggedRun() {
    archive = std::move(DownloadArchive::Open(state.path() / "archive.sqlite").value);
    settings.origin = kOrigin;
    settings.outputFolder = out.path();
    settings.jobs = 1;
    settings.retries = {0, 0.0};
    settings.archive = archive.get();
    settings.tags = true;
    settings.albumPublisher = FromUtf8("History Club 北京");
    settings.albumTrackCount = 12;
  }
  TrackEnd Run() {
    Ends ends;
    DownloadTracks(settings, {{2, "7"}}, ends, {&pages, &audio});
    return ends.ends.at(0);
  }
  std::optional<SavedTrack> Saved() { return archive->FindSaved(kOrigin, "7", out.path()).value; }

  struct Ends : DownloadObserver {
    void TrackEnded(std::size_t, const TrackEnd& end) override { ends.push_back(end); }
    std::vector<TrackEnd> ends;
  };

  ScratchFolder out;
  ScratchFolder state;
  fs::path file = out.path() / "三国演义" / "第02回 张翼德怒鞭督邮.MP3";
  std::unique_ptr<DownloadArchive> archive;
  DownloadSettings settings;
  OneTrack pages;
  ServedAudio audio;
};

TEST_F(TaggedRun, TheSavedFileCarriesTheTrackFieldsAndTheArchiveRecordsItAsTagged) {
  audio.bytes = Mp3Frames(8, 'q');
  const TrackEnd end = Run();
  ASSERT_EQ(end.kind, TrackEnd::Kind::kSaved) << end.reason;
  EXPECT_EQ(end.file, file);
  const Mp3Facts facts = ReadMp3File(file);
  EXPECT_EQ(facts.leadingTags, 1);
  EXPECT_EQ(facts.tagVersion, 4u);
  EXPECT_EQ(facts.title, "第02回 张翼德怒鞭督邮");
  EXPECT_EQ(facts.album, "三国演义");
  EXPECT_EQ(facts.track, "2/12");
  EXPECT_EQ(facts.artist, "History Club 北京");
  EXPECT_EQ(facts.firstFrame, static_cast<long>(facts.audioAt));
  EXPECT_EQ(ReadWholeFile(file).substr(facts.audioAt), audio.bytes);
  const std::optional<SavedTrack> saved = Saved();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size, fs::file_size(file));
  EXPECT_GT(saved->size, audio.bytes.size());
  EXPECT_EQ(saved->sha256, FileSha256Hex(file).value_or("?"));
  EXPECT_EQ(end.bytes, static_cast<std::int64_t>(fs::file_size(file)));
}

TEST_F(TaggedRun, ADownloadContinuedByTheNextRunIsTaggedOnceAfterItsLastByte) {
  audio.bytes = Mp3Frames(10, 'r');
  audio.cutAt = 1500;
  const TrackEnd first = Run();
  ASSERT_EQ(first.kind, TrackEnd::Kind::kFailed);
  fs::path part = file;
  part += ".part";
  // The part kept for the next run is the server's bytes alone, untagged.
  EXPECT_EQ(ReadWholeFile(part), audio.bytes.substr(0, 1500));

  const TrackEnd second = Run();
  ASSERT_EQ(second.kind, TrackEnd::Kind::kSaved) << second.reason;
  EXPECT_EQ(audio.starts, (std::vector<std::int64_t>{0, 1500}));
  const Mp3Facts facts = ReadMp3File(file);
  EXPECT_EQ(facts.leadingTags, 1);
  EXPECT_EQ(facts.titleFrames, 1);
  EXPECT_EQ(facts.track, "2/12");
  EXPECT_EQ(ReadWholeFile(file).substr(facts.audioAt), audio.bytes) << "audio bytes intact";
  EXPECT_FALSE(fs::exists(part));
  ASSERT_TRUE(Saved());
  EXPECT_EQ(Saved()->sha256, FileSha256Hex(file).value_or("?"));
  EXPECT_FALSE(archive->FindPartial(kOrigin, "7").value);
}

TEST_F(TaggedRun, ATagThatCannotBeWrittenFailsTheTrackAndLeavesNothingBehind) {
  // A success answer that is no MPEG audio (a type the download took for audio).
  audio.bytes = "<!DOCTYPE html><html><body>Please log in</body></html>\n";
  const TrackEnd end = Run();
  EXPECT_EQ(end.kind, TrackEnd::Kind::kFailed);
  EXPECT_EQ(end.reason, "cannot tag: not MPEG audio");
  EXPECT_EQ(FilesBelow(out.path()), std::vector<std::string>{});
  EXPECT_FALSE(Saved());
  EXPECT_FALSE(archive->FindPartial(kOrigin, "7").value);
}

TEST_F(TaggedRun, WithoutTagsTheFileIsTheServersBytes) {
  settings.tags = false;
  audio.bytes = Mp3Frames(3, 's');
  ASSERT_EQ(Run().kind, TrackEnd::Kind::kSaved);
  EXPECT_EQ(ReadWholeFile(file), audio.bytes);
}

}  // namespace
}  // namespace quellora
