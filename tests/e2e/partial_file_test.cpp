// Partial files across runs of the built program: two runs never share one, a killed run's files
// are resumed or removed by the next, and a full disk takes back the room of the track it failed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "archive/download_archive.h"
#include "archive/file_digest.h"
#include "runtime/codepage.h"
#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/raw_http_server.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

namespace fs = std::filesystem;

// An album "Album" of the tracks One (1), Big (2, its audio on a raw server) and Three (3).
class PartialFileRuns : public ::testing::Test {
 protected:
  PartialFileRuns()
      : audio_([this](const RawRequest& request) { return Answer(request); }),
        releaseFuture_(release_.get_future().share()) {
    site.Set("/search/a", SearchPage({{"/u1/album/7", "A", "P"}}));
    site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/1", "/u1/sound/2", "/u1/sound/3"}));
    ServeTrack("1", "One", site.Origin() + "/audio/1.mp3");
    site.Set("/audio/1.mp3", AudioBytes(4000, 1), "audio/mpeg");
    ServeTrack("2", "Big", audio_.Origin() + "/audio/2.mp3");
    ServeTrack("3", "Three", site.Origin() + "/audio/3.mp3");
    site.Set("/audio/3.mp3", AudioBytes(6000, 3), "audio/mpeg");
  }
  ~PartialFileRuns() override { Release(); }

  void ServeTrack(const std::string& id, const std::string& title, const std::string& audio) {
    site.Set("/tracks/" + id + ".json", TrackJson(audio, "Album", title),
             "application/json; charset=utf-8");
  }
  // The first answer (to a request without Range, or with one from `heldFrom_`) sends
  // `heldAfter_` bytes of its body and holds the rest until Release(); a Range request for v1
  // gets the rest at once.
  RawReply Answer(const RawRequest& request) {
    RawReply reply;
    reply.close = true;
    const std::string range = request.Header("Range");
    const std::string served = Served();
    std::size_t from = 0;
    std::string status = "200 OK";
    std::string extra;
    if (!range.empty() && request.Header("If-Range") == "\"v1\"") {
      from = std::stoul(range.substr(6));
      status = "206 Partial Content";
      extra = "Content-Range: bytes " + std::to_string(from) + "-" +
              std::to_string(served.size() - 1) + "/" + std::to_string(served.size()) + "\r\n";
    }
    const std::string body = served.substr(from);
    reply.bytes = "HTTP/1.1 " + status + "\r\nETag: \"v1\"\r\n" + extra +
                  "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    if (holdNext_.exchange(false)) {
      const std::size_t heldAfter = heldAfter_;
      reply.bytes += body.substr(0, heldAfter);
      reply.pieces = {body.substr(heldAfter)};
      reply.hold = releaseFuture_;
      bodyHeld_.set_value();
    } else {
      reply.bytes += body;
    }
    return reply;
  }
  void Release() {
    if (!released_.exchange(true)) release_.set_value();
  }
  // The audio bytes the raw server serves; the server's thread reads them while a test may set
  // them (the run that asks for them is another process, which the race detector cannot see).
  std::string Served() {
    std::lock_guard lock(servedMutex_);
    return bytes_;
  }
  void Serve(std::string bytes) {
    std::lock_guard lock(servedMutex_);
    bytes_ = std::move(bytes);
  }
  std::vector<std::string> Arguments(std::vector<std::string> extra) const {
    std::vector<std::string> arguments = {"--origin",          site.Origin(),  "--output-dir",
                                          out.path().string(), "--retry-wait", "0"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }
  ProgramResult Run(std::vector<std::string> extra) {
    return RunQuelloraDl(Arguments(std::move(extra)), "a\n1\n1\n");
  }
  std::unique_ptr<DownloadArchive> OpenArchive() {
    auto opened = DownloadArchive::Open(archive);
    EXPECT_TRUE(opened.ok()) << opened.error;
    return std::move(opened.value);
  }

  AlbumSite site;
  ScratchFolder out;
  ScratchFolder state;
  fs::path archive = state.path() / "archive.sqlite";
  fs::path album = out.path() / "Album";
  std::mutex servedMutex_;
  std::string bytes_ = AudioBytes(300000, 7);  // read on the test's thread; set through Serve
  std::atomic<bool> holdNext_{true};
  std::atomic<std::size_t> heldAfter_{120000};
  std::promise<void> bodyHeld_;
  RawHttpServer audio_;

 private:
  std::promise<void> release_;
  std::shared_future<void> releaseFuture_;
  std::atomic<bool> released_{false};
};

// Run A continues Big.MP3.part from byte 100,000 and is held mid-way; run B starts on the same
// archive and folder meanwhile. B leaves the file alone and fails that track saying why; A then
// saves the served bytes, and the archive records their SHA-256.
TEST_F(PartialFileRuns, ASecondRunLeavesAPartialFileInUseAlone) {
  fs::create_directories(album);
  WriteWholeFile(album / "Big.MP3.part", bytes_.substr(0, 100000));
  {
    auto recorder = OpenArchive();
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(recorder
                    ->RecordPartial({FromUtf8(site.Origin()), "2", "Album/Big.MP3.part",
                                     FromUtf8(audio_.Origin() + "/audio/2.mp3"),
                                     ValidatorKind::kEtag, "\"v1\"", 100000})
                    .ok());
  }
  heldAfter_ = 50000;
  const std::vector<std::string> arguments = {"--archive", archive.string(), "--jobs", "1"};
  auto first = std::async(std::launch::async, [&] { return Run(arguments); });
  ASSERT_EQ(bodyHeld_.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // B must not wait for A (the audio server serves one connection at a time).
  const ProgramResult second = RunQuelloraDl(
      [&] {
        ProgramOptions options;
        options.arguments = Arguments(arguments);
        options.input = "a\n1\n1\n";
        return options;
      }(),
      30);
  Release();
  const ProgramResult a = first.get();

  EXPECT_EQ(second.exitCode, 1) << second.err;
  // A saved One before it was held at Big; B saves Three while A waits.
  EXPECT_EQ(TrackLines(second), SkippedLine("One", "已下载") + FailedLineStart("Big") +
                                    "：partial file in use by another run\r\n" +
                                    SavedLine("Three") + ClosingLineWithSkips(1, 1, 1));
  EXPECT_EQ(a.exitCode, 0) << a.err;
  EXPECT_NE(a.out.find(SavedLine("Big")), std::string::npos) << a.out;
  // B asked nothing of Big's audio; A's Range request was its only one.
  ASSERT_EQ(audio_.Requests().size(), 1u);
  EXPECT_EQ(audio_.Requests()[0].Header("Range"), "bytes=100000-");
  EXPECT_EQ(ReadWholeFile(album / "Big.MP3"), bytes_);
  EXPECT_EQ(FilesBelow(out.path()),
            (std::vector<std::string>{"Album/Big.MP3", "Album/One.MP3", "Album/Three.MP3"}));
  auto check = OpenArchive();
  ASSERT_TRUE(check);
  const auto saved = check->FindSaved(FromUtf8(site.Origin()), "2", out.path());
  ASSERT_TRUE(saved.ok() && saved.value) << saved.error;
  EXPECT_EQ(saved.value->sha256, FileSha256Hex(album / "Big.MP3").value_or("?"));
  EXPECT_FALSE(check->FindPartial(FromUtf8(site.Origin()), "2").value);
  // And a later run finds every track saved.
  EXPECT_EQ(TrackLines(Run(arguments)),
            SkippedLine("One", "已下载") + SkippedLine("Big", "已下载") +
                SkippedLine("Three", "已下载") + ClosingLineWithSkips(0, 3, 0));
}

// SIGKILL mid-album: with an archive the partial file was recorded while it filled, so the next
// run continues it with Range and leaves nothing of the dead run behind.
TEST_F(PartialFileRuns, AKilledRunIsResumedByTheNextAndLeavesNothingBehind) {
  ProgramOptions options;
  options.arguments = Arguments({"--archive", archive.string(), "--jobs", "1"});
  options.input = "a\n1\n1\n";
  options.signal = SIGKILL;
  options.signalWhenOutputHas = "正在下载：Big";
  // Killed once the row counts the bytes that arrived (a run records as its file grows), or
  // after 20 s without such a row.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  options.signalWhen = [this, giveUp] {
    if (std::chrono::steady_clock::now() > giveUp) return true;
    auto reader = DownloadArchive::Open(archive);
    if (!reader.ok()) return false;
    const auto row = reader.value->FindPartial(FromUtf8(site.Origin()), "2");
    return row.ok() && row.value && row.value->length == static_cast<std::int64_t>(heldAfter_);
  };
  const ProgramResult killed = RunQuelloraDl(options, 120);
  Release();
  ASSERT_TRUE(killed.signalSent);
  EXPECT_EQ(killed.exitCode, 128 + SIGKILL);
  EXPECT_EQ(FilesBelow(out.path()),
            (std::vector<std::string>{"Album/Big.MP3.part", "Album/One.MP3"}));

  const ProgramResult again = Run({"--archive", archive.string(), "--jobs", "1"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(TrackLines(again), SkippedLine("One", "已下载") + SavedLine("Big") +
                                   SavedLine("Three") + ClosingLineWithSkips(2, 1, 0));
  const std::vector<RawRequest> requests = audio_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Header("Range"), "bytes=120000-");
  EXPECT_EQ(requests[1].Header("If-Range"), "\"v1\"");
  EXPECT_EQ(ReadWholeFile(album / "Big.MP3"), bytes_);
  EXPECT_EQ(FilesBelow(out.path()),
            (std::vector<std::string>{"Album/Big.MP3", "Album/One.MP3", "Album/Three.MP3"}));
}

// Without an archive a killed run leaves a hidden pending file; the next run in that folder
// removes it.
TEST_F(PartialFileRuns, AKilledRunsPendingFileIsRemovedByTheNextRun) {
  ProgramOptions options;
  options.arguments = Arguments({"--jobs", "1"});
  options.input = "a\n1\n1\n";
  options.signal = SIGKILL;
  options.signalWhenOutputHas = "正在下载：Big";
  options.signalWhen = [this] {
    for (const std::string& file : FilesBelow(out.path())) {
      std::error_code error;
      if (file.starts_with("Album/.quellora-pending-") &&
          fs::file_size(out.path() / file, error) == heldAfter_) {
        return true;
      }
    }
    return false;
  };
  const ProgramResult killed = RunQuelloraDl(options, 120);
  Release();
  ASSERT_TRUE(killed.signalSent);
  const std::vector<std::string> left = FilesBelow(out.path());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_TRUE(left[0].starts_with("Album/.quellora-pending-")) << left[0];

  const ProgramResult again = Run({"--jobs", "1"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(TrackLines(again),
            SavedLine("One") + SavedLine("Big") + SavedLine("Three") + ClosingLine(3, 0));
  EXPECT_EQ(FilesBelow(out.path()),
            (std::vector<std::string>{"Album/Big.MP3", "Album/One.MP3", "Album/Three.MP3"}));
}

// A small tmpfs mounted for the test, always unmounted again.
class SmallDisk {
 public:
  SmallDisk(const fs::path& at, const std::string& size) : at_(at) {
    fs::create_directories(at);
    const std::string options = "size=" + size + ",mode=0755";
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string why_;
};

// The first track is larger than the disk: it fails saying why, its partial file goes (it could
// not be continued there, and it holds the room the others need), and the others are saved.
TEST_F(PartialFileRuns, AFullDiskFailsTheTrackSayingWhyAndTakesBackItsRoom) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const fs::path disk = state.path() / "disk";
  const SmallDisk small(disk, "512k");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << small.why();
  holdNext_ = false;
  Serve(AudioBytes(2 * 1024 * 1024, 9));
  const ProgramResult run = RunQuelloraDl({"--origin", site.Origin(), "--output-dir", disk.string(),
                                           "--archive", archive.string(), "--jobs", "1"},
                                          "a\n1\n1\n");
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(TrackLines(run), SavedLine("One") + FailedLineStart("Big") +
                                 "：no space left on device\r\n" + SavedLine("Three") +
                                 ClosingLine(2, 1));
  EXPECT_EQ(FilesBelow(disk), (std::vector<std::string>{"Album/One.MP3", "Album/Three.MP3"}));
  auto check = OpenArchive();
  ASSERT_TRUE(check);
  EXPECT_FALSE(check->FindPartial(FromUtf8(site.Origin()), "2").value);
}

}  // namespace
}  // namespace quellora::testing
