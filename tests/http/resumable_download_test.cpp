// What the resumable download tells while it runs and how it fails on a file it cannot write:
// resume names the version the file is to hold before any byte of the file changes (so a caller
// can record it first), and a write the file system refuses says why and leaves the file exactly
// as long as the bytes resume counts.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "http/audio_client.h"
#include "support/album_site.h"
#include "support/proxy_variables.h"
#include "support/raw_http_server.h"
#include "support/scratch_folder.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;
using testing::AudioBytes;
using testing::RawHttpServer;
using testing::RawReply;
using testing::RawRequest;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

class ResumableDownload : public ::testing::Test {
 protected:
  void SetUp() override { file = scratch.path() / "a.mp3"; }
  Outcome Download(const std::string& answer, ResumePoint& resume,
                   const DownloadProgress& progress) {
    RawHttpServer server([answer](const RawRequest&) { return RawReply{answer, true}; });
    AudioClient client;
    return client.Download(server.Origin() + "/a.mp3", file, resume, progress);
  }

  ScratchFolder scratch;
  fs::path file;

 private:
  testing::WithoutProxyVariables proxies_;
};

// What progress saw: the length it was told, resume's validator then, and the file's size then.
struct Seen {
  std::int64_t bytes;
  std::string validator;
  std::uintmax_t fileSize;
  friend bool operator==(const Seen&, const Seen&) = default;
};

TEST_F(ResumableDownload, ANewVersionIsNamedBeforeTheOldBytesGo) {
  WriteWholeFile(file, "old!");
  std::vector<Seen> seen;
  ResumePoint resume{4, "\"v1\"", 10};
  const Outcome result = Download(RawHttpServer::Answer("200 OK", {"ETag: \"v2\""}, "fresh"),
                                  resume, [&](std::int64_t bytes, std::int64_t) {
                                    seen.push_back({bytes, resume.validator, fs::file_size(file)});
                                  });
  EXPECT_TRUE(result.done()) << result.reason;
  ASSERT_FALSE(seen.empty());
  // Told first: nothing kept of the new version, while the old bytes are still in place.
  EXPECT_EQ(seen.front(), (Seen{0, "\"v2\"", 4}));
  EXPECT_EQ(seen.back(), (Seen{5, "\"v2\"", 5}));
  EXPECT_EQ(resume.length, 5);
  EXPECT_EQ(resume.total, 5);
}

TEST_F(ResumableDownload, TheRestOfTheSameVersionIsNamedWithTheBytesKept) {
  WriteWholeFile(file, "0123");
  std::vector<Seen> seen;
  ResumePoint resume{4, "\"v1\"", 10};
  const Outcome result =
      Download(RawHttpServer::Answer("206 Partial Content",
                                     {"ETag: \"v1\"", "Content-Range: bytes 4-9/10"}, "456789"),
               resume, [&](std::int64_t bytes, std::int64_t) {
                 seen.push_back({bytes, resume.validator, fs::file_size(file)});
               });
  EXPECT_TRUE(result.done()) << result.reason;
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), (Seen{4, "\"v1\"", 4}));
  EXPECT_EQ(ReadWholeFile(file), "0123456789");
}

// The process may not write files past a size (RLIMIT_FSIZE): the write fails with EFBIG, as a
// full disk fails with ENOSPC, without filling a disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, signal_);
  }

 private:
  rlimit before_{};
  void (*signal_)(int) = SIG_DFL;
};

TEST_F(ResumableDownload, AWriteTheFileSystemRefusesSaysWhyAndKeepsOnlyTheCountedBytes) {
  WriteWholeFile(file, "");
  ResumePoint resume;
  Outcome result;
  {
    const FileSizeLimit limit(100000);
    result = Download(RawHttpServer::Answer("200 OK", {"ETag: \"v1\""}, AudioBytes(400000, 1)),
                      resume, {});
  }
  EXPECT_FALSE(result.done());
  EXPECT_EQ(result.kind, FailureKind::kFileSystem);
  EXPECT_EQ(result.reason, "file too large");
  EXPECT_LE(resume.length, 100000);
  EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(file)), resume.length);
  EXPECT_EQ(ReadWholeFile(file), AudioBytes(400000, 1).substr(0, resume.length));
}

}  // namespace
}  // namespace quellora
