// A run with an archive and its partial files, against sources in memory: the archive's row of a
// partial download follows its file while it fills, a partial file another run holds is left
// alone, a file the disk refused goes with its row, and what dead runs left is taken over or
// removed.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/download_archive.h"
#include "engine/download_run.h"
#include "engine/partial_record.h"
#include "runtime/codepage.h"
#include "runtime/pending_file.h"
#include "support/album_site.h"
#include "support/scratch_folder.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;
using testing::AudioBytes;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::TrackJson;
using testing::WriteWholeFile;

constexpr const char* kOrigin = "http://service.test";
constexpr const char* kAudio = "http://media.test/1.mp3";

class OnePage : public PageSource {
 public:
  PageRead Page(std::string_view) override { return {Text(), Outcome::Done()}; }
  PageRead Description(std::string_view) override {
    PageRead answer{Text(), Outcome::Done()};
    answer.body = FromUtf8(TrackJson(kAudio, "Album", "Big"));
    return answer;
  }
};

// One try of the audio, as the test plays it (it keeps resume as HttpDownloadResumable does).
using AudioTryFn = std::function<Outcome(const fs::path&, ResumePoint&, const DownloadProgress&)>;

class ScriptedAudio : public AudioSource {
 public:
  Outcome Download(const Text&, const fs::path& file, ResumePoint& resume,
                   const DownloadProgress& progress) override {
    starts.push_back(resume.length);
    return play(file, resume, progress);
  }
  AudioTryFn play;
  std::vector<std::int64_t> starts;
};

// Appends bytes to file.
void Append(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Outcome Failed(FailureKind kind, std::string reason) {
  return Outcome::Failure(kind, std::move(reason));
}

class PartialFiles : public ::testing::Test {
 protected:
  PartialFiles() {
    archive = std::move(DownloadArchive::Open(state.path() / "archive.sqlite").value);
    settings.origin = kOrigin;
    settings.outputFolder = out.path();
    settings.jobs = 1;
    settings.retries = {0, 0.0};
    settings.archive = archive.get();
    fs::create_directories(folder);
  }
  TrackEnd Run() {
    Ends ends;
    DownloadTracks(settings, {{1, "1"}}, ends, {&pages, &audio});
    return ends.ends.at(0);
  }
  std::optional<PartialDownload> Row() { return archive->FindPartial(kOrigin, "1").value; }
  void RecordRow(std::int64_t length) {
    PartialDownload row;
    row.origin = kOrigin;
    row.trackId = "1";
    row.relativePath = "Album/Big.MP3.part";
    row.audioAddress = kAudio;
    row.validatorKind = ValidatorKind::kEtag;
    row.validator = "\"v1\"";
    row.length = length;
    ASSERT_TRUE(archive->RecordPartial(row).ok());
  }

  struct Ends : DownloadObserver {
    void TrackEnded(std::size_t, const TrackEnd& end) override { ends.push_back(end); }
    std::vector<TrackEnd> ends;
  };

  ScratchFolder out;
  ScratchFolder state;
  fs::path folder = out.path() / "Album";
  fs::path part = folder / "Big.MP3.part";
  std::unique_ptr<DownloadArchive> archive;
  DownloadSettings settings;
  OnePage pages;
  ScriptedAudio audio;
};

TEST_F(PartialFiles, TheRowIsWrittenWhenTheAnswerStartsAndAgainAsTheFileGrows) {
  const std::string bytes = AudioBytes(kRecordStep + 3000, 1);
  const std::int64_t total = static_cast<std::int64_t>(bytes.size());
  std::vector<std::int64_t> seen;
  audio.play = [&](const fs::path& file, ResumePoint& resume, const DownloadProgress& progress) {
    EXPECT_FALSE(Row());
    resume = ResumePoint{0, "\"v1\"", -1};
    progress(0, total);  // placed: before any byte is written
    seen.push_back(Row() ? Row()->length : -1);
    Append(file, bytes.substr(0, kRecordStep));
    progress(kRecordStep, total);
    seen.push_back(Row() ? Row()->length : -1);
    Append(file, bytes.substr(kRecordStep, 1000));
    progress(kRecordStep + 1000, total);  // less than a step later: not yet
    seen.push_back(Row() ? Row()->length : -1);
    resume.length = kRecordStep + 1000;
    return Failed(FailureKind::kCutShort, "body cut short");
  };
  const TrackEnd end = Run();
  EXPECT_EQ(end.kind, TrackEnd::Kind::kFailed);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{0, kRecordStep, kRecordStep}));
  // Kept for the next run, its row counting exactly the bytes of the file.
  ASSERT_TRUE(Row());
  EXPECT_EQ(Row()->relativePath, fs::path("Album/Big.MP3.part"));
  EXPECT_EQ(Row()->validator, "\"v1\"");
  EXPECT_EQ(Row()->length, kRecordStep + 1000);
  EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(part)), kRecordStep + 1000);
}

TEST_F(PartialFiles, ANewVersionReplacesTheRowBeforeItsBytesAreWritten) {
  WriteWholeFile(part, "old version bytes");
  RecordRow(17);
  audio.play = [&](const fs::path& file, ResumePoint& resume, const DownloadProgress& progress) {
    EXPECT_EQ(resume.length, 17);
    resume = ResumePoint{0, "\"v2\"", -1};
    progress(0, 5);
    EXPECT_EQ(Row()->validator, "\"v2\"");
    EXPECT_EQ(Row()->length, 0);
    fs::resize_file(file, 0);
    Append(file, "fresh");
    resume = ResumePoint{5, "\"v2\"", 5};
    Outcome result = Outcome::Done();
    result.status = 200;
    return result;
  };
  const TrackEnd end = Run();
  EXPECT_EQ(end.kind, TrackEnd::Kind::kSaved);
  EXPECT_EQ(ReadWholeFile(folder / "Big.MP3"), "fresh");
  EXPECT_FALSE(Row());  // the saved track's row replaces it
  EXPECT_FALSE(fs::exists(part));
}

TEST_F(PartialFiles, AFileAnotherRunHoldsIsLeftAloneAndTheTrackFailsWithoutARequest) {
  WriteWholeFile(part, "another run's bytes");
  RecordRow(19);
  // The lock is per open file: a holder in this process keeps the run out like another run.
  PendingFile other = PendingFile::Named(part, true);
  ASSERT_TRUE(other.ok());
  audio.play = [](const fs::path&, ResumePoint&, const DownloadProgress&) {
    return Failed(FailureKind::kOther, "must not be asked");
  };
  const TrackEnd end = Run();
  EXPECT_EQ(end.kind, TrackEnd::Kind::kFailed);
  EXPECT_EQ(end.reason, "partial file in use by another run");
  EXPECT_TRUE(audio.starts.empty());
  EXPECT_EQ(ReadWholeFile(part), "another run's bytes");
  ASSERT_TRUE(Row());
  EXPECT_EQ(Row()->length, 19);
}

TEST_F(PartialFiles, AFileTheDiskRefusedIsRemovedWithItsRow) {
  audio.play = [&](const fs::path& file, ResumePoint& resume, const DownloadProgress& progress) {
    resume = ResumePoint{0, "\"v1\"", -1};
    progress(0, 100000);
    Append(file, std::string(4096, 'x'));
    resume.length = 4096;
    EXPECT_TRUE(Row());
    return Failed(FailureKind::kFileSystem, "no space left on device");
  };
  const TrackEnd end = Run();
  EXPECT_EQ(end.reason, "no space left on device");
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(Row());
  EXPECT_EQ(testing::FilesBelow(out.path()), std::vector<std::string>{});
}

TEST_F(PartialFiles, BytesPastTheRecordedLengthAreNotTrusted) {
  // A run killed between two records: its file holds more than its row counts.
  WriteWholeFile(part, AudioBytes(1500, 2));
  RecordRow(1000);
  audio.play = [&](const fs::path&, ResumePoint& resume, const DownloadProgress&) {
    EXPECT_EQ(resume.validator, "\"v1\"");
    return Failed(FailureKind::kCutShort, "body cut short");
  };
  Run();
  EXPECT_EQ(audio.starts, std::vector<std::int64_t>{1000});
  // And kept at exactly what the row says.
  EXPECT_EQ(fs::file_size(part), 1000u);
  EXPECT_EQ(Row()->length, 1000);
}

TEST_F(PartialFiles, WhatDeadRunsLeftIsTakenOverOrRemovedAndALiveRunsFileStays) {
  // A partial file no row names and nobody holds, and a dead run's hidden pending file.
  WriteWholeFile(part, "junk of a run killed before its first record");
  WriteWholeFile(folder / ".quellora-pending-99999-0000abcd-0", "dead");
  PendingFile live(folder);
  ASSERT_TRUE(live.ok());
  const std::string bytes = AudioBytes(3000, 3);
  audio.play = [&](const fs::path& file, ResumePoint& resume, const DownloadProgress& progress) {
    resume = ResumePoint{0, "\"v1\"", -1};
    progress(0, 3000);
    fs::resize_file(file, 0);
    Append(file, bytes);
    resume = ResumePoint{3000, "\"v1\"", 3000};
    Outcome result = Outcome::Done();
    result.status = 200;
    return result;
  };
  const TrackEnd end = Run();
  EXPECT_EQ(end.kind, TrackEnd::Kind::kSaved);
  EXPECT_EQ(audio.starts, std::vector<std::int64_t>{0});
  EXPECT_EQ(ReadWholeFile(folder / "Big.MP3"), bytes);
  EXPECT_EQ(
      testing::FilesBelow(out.path()),
      (std::vector<std::string>{"Album/" + live.path().filename().string(), "Album/Big.MP3"}));
}

}  // namespace
}  // namespace quellora
