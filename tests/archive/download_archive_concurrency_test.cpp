// Several writers on one archive at once: threads with their own connections, threads sharing
// one, and two processes that create the archive together and fill it. Every row must arrive.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/download_archive.h"
#include "archive/sqlite_handle.h"
#include "support/scratch_folder.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

constexpr const char* kOrigin = "http://127.0.0.1:8730";

SavedTrack TrackNamed(const std::string& id) {
  SavedTrack track;
  track.origin = kOrigin;
  track.trackId = id;
  track.albumTitle = "A";
  track.title = "title " + id;
  track.relativePath = fs::path("A") / (id + ".MP3");
  track.size = id.size();
  track.sha256 = std::string(64, '0');
  return track;
}

PartialDownload PartialNamed(const std::string& id) {
  return {kOrigin,
          id,
          fs::path("A") / (".pending-" + id),
          "http://127.0.0.1:1/" + id,
          ValidatorKind::kEtag,
          "\"" + id + "\"",
          100};
}

// Writes count saved rows and as many partial rows named prefix + number, then removes every
// second partial row; the error of the first failed call, or an empty text.
std::string WriteRows(DownloadArchive& archive, const std::string& prefix, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string id = prefix + std::to_string(i);
    if (auto saved = archive.RecordSaved(TrackNamed(id)); !saved.ok()) return saved.error;
    if (auto partial = archive.RecordPartial(PartialNamed(id)); !partial.ok()) return partial.error;
    if (i % 2 == 1) {
      if (auto removed = archive.RemovePartial(kOrigin, id); !removed.ok()) return removed.error;
    }
  }
  return {};
}

// The track ids of a table, read with a connection of the test's own.
std::set<std::string> TrackIdsIn(const fs::path& file, const std::string& table) {
  SqliteConnection db;
  std::set<std::string> ids;
  if (db.Open(file, SQLITE_OPEN_READONLY)) return ids;
  SqliteStatement select(db, "SELECT track_id FROM " + table);
  while (select.Step() == SQLITE_ROW) ids.insert(select.Text(0));
  return ids;
}

// Every row WriteRows would leave for the prefixes.
void ExpectAllRows(const fs::path& file, const std::vector<std::string>& prefixes, int count) {
  std::set<std::string> saved;
  std::set<std::string> partial;
  for (const std::string& prefix : prefixes) {
    for (int i = 0; i < count; ++i) {
      saved.insert(prefix + std::to_string(i));
      if (i % 2 == 0) partial.insert(prefix + std::to_string(i));
    }
  }
  EXPECT_EQ(TrackIdsIn(file, "saved_tracks"), saved);
  EXPECT_EQ(TrackIdsIn(file, "partial_downloads"), partial);
}

TEST(ConcurrentArchive, ThreadsWithTheirOwnConnectionsCreateAndFillOneArchive) {
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "archive.sqlite";
  constexpr int kRows = 150;
  const std::vector<std::string> prefixes = {"a", "b", "c"};
  std::vector<std::string> failures(prefixes.size());
  {
    std::vector<std::thread> writers;
    for (std::size_t w = 0; w < prefixes.size(); ++w) {
      writers.emplace_back([&, w] {
        auto opened = DownloadArchive::Open(file);
        failures[w] = opened.ok() ? WriteRows(*opened.value, prefixes[w], kRows) : opened.error;
      });
    }
    for (std::thread& writer : writers) writer.join();
  }
  EXPECT_EQ(failures, std::vector<std::string>(prefixes.size()));
  ExpectAllRows(file, prefixes, kRows);
}

// Connections that open one new archive at the same moment and write to it all succeed. The switch
// to WAL mode is where they meet: SQLite answers "database is locked" at once, without waiting, to
// a connection whose switch finds another one's write under way.
TEST(ConcurrentArchive, ConnectionsOpeningOneNewArchiveTogetherAllSucceed) {
  constexpr int kRounds = 60;
  constexpr int kConnections = 6;
  for (int round = 0; round < kRounds; ++round) {
    ScratchFolder scratch;
    const fs::path file = scratch.path() / "archive.sqlite";
    std::latch start(kConnections);
    std::vector<std::string> failures(kConnections);
    {
      std::vector<std::thread> openers;
      for (int c = 0; c < kConnections; ++c) {
        openers.emplace_back([&, c] {
          start.arrive_and_wait();
          auto opened = DownloadArchive::Open(file);
          failures[c] =
              opened.ok() ? WriteRows(*opened.value, std::to_string(c) + "-", 10) : opened.error;
        });
      }
      for (std::thread& opener : openers) opener.join();
    }
    ASSERT_EQ(failures, std::vector<std::string>(kConnections)) << "round " << round;
  }
}

TEST(ConcurrentArchive, ThreadsSharingOneArchiveLoseNoRow) {
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "archive.sqlite";
  auto opened = DownloadArchive::Open(file);
  ASSERT_TRUE(opened.ok()) << opened.error;
  DownloadArchive& archive = *opened.value;
  constexpr int kRows = 100;
  const std::vector<std::string> prefixes = {"a", "b", "c", "d"};
  std::vector<std::string> failures(prefixes.size());
  {
    std::vector<std::thread> writers;
    for (std::size_t w = 0; w < prefixes.size(); ++w) {
      writers.emplace_back([&, w] {
        failures[w] = WriteRows(archive, prefixes[w], kRows);
        // Reads run beside the other threads' writes.
        if (archive.FindPartial(kOrigin, prefixes[w] + "0").value !=
            PartialNamed(prefixes[w] + "0")) {
          failures[w] += "the first partial row reads back changed";
        }
      });
    }
    for (std::thread& writer : writers) writer.join();
  }
  EXPECT_EQ(failures, std::vector<std::string>(prefixes.size()));
  ExpectAllRows(file, prefixes, kRows);
}

// Runs in a forked child: waits until the gate's write end closes, then opens the archive and
// writes its rows. The exit status says which step failed.
[[noreturn]] void ChildWriter(int gate, const fs::path& file, const std::string& prefix, int rows) {
  char byte;
  while (read(gate, &byte, 1) < 0 && errno == EINTR) {
  }
  int status = 0;
  {
    auto opened = DownloadArchive::Open(file);
    if (!opened.ok()) {
      status = 10;
    } else if (!WriteRows(*opened.value, prefix, rows).empty()) {
      status = 11;
    }
  }
  _exit(status);
}

TEST(ConcurrentArchive, TwoProcessesCreateAndFillOneArchiveWithoutLosingARow) {
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "archive.sqlite";
  constexpr int kRows = 300;
  const std::vector<std::string> prefixes = {"first-", "second-"};
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (const std::string& prefix : prefixes) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      ChildWriter(gate[0], file, prefix, kRows);
    }
    children.push_back(pid);
  }
  // Both children start at once: their reads of the gate end together.
  close(gate[0]);
  close(gate[1]);
  for (const pid_t child : children) {
    int status = -1;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ExpectAllRows(file, prefixes, kRows);
  // The archive is whole and still opens as one.
  auto reopened = DownloadArchive::Open(file);
  EXPECT_TRUE(reopened.ok()) << reopened.error;
}

}  // namespace
}  // namespace quellora
