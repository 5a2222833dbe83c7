/*
 * Exercises PendingFile, a hidden file reserved in a folder that is removed when its owner is
 * destroyed, unless CommitAs gives it a final name or Keep releases it. The file can be reserved
 * in a folder, reserved beside a final path with Beside, or taken over by name with Named. Write
 * appends bytes to it, and any failed Write stops a later CommitAs. Ownership passes on a move, a
 * second owner of a named file is refused, and RemoveAbandonedPendingFiles sweeps the hidden files
 * whose owning process is gone.
 */
#include "runtime/pending_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "support/scratch_folder.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

TEST(PendingFile, ReservesAHiddenEmptyFileInTheFolder) {
  ScratchFolder scratch;
  PendingFile pending(scratch.path());
  ASSERT_TRUE(pending.ok());
  EXPECT_EQ(pending.path().parent_path(), scratch.path());
  const std::string name = pending.path().filename().string();
  // rfind with a start of 0 only looks for a match at position 0, so a result of 0 means the name
  // begins with the prefix.
  EXPECT_EQ(name.rfind(".quellora-pending-", 0), 0u) << name;
  EXPECT_NE(pending.path().extension(), ".MP3");
  EXPECT_TRUE(fs::is_regular_file(pending.path()));
  EXPECT_EQ(fs::file_size(pending.path()), 0u);
  // The mode any other new file gets (0666 less the umask), so a file filled in place keeps it.
  const fs::path ordinary = scratch.path() / "ordinary";
  WriteWholeFile(ordinary, "");
  // The reference file is made in the same folder by the same process, so the check holds under
  // whatever umask runs the test.
  EXPECT_EQ(fs::status(pending.path()).permissions(), fs::status(ordinary).permissions());
  // A second reservation in the same folder must get its own name while the first still exists.
  PendingFile other(scratch.path());
  ASSERT_TRUE(other.ok());
  EXPECT_NE(other.path(), pending.path());
}

TEST(PendingFile, AnUncommittedFileIsRemoved) {
  ScratchFolder scratch;
  fs::path path;
  {
    PendingFile pending(scratch.path());
    ASSERT_TRUE(pending.ok());
    path = pending.path();
    // Content is written so the removal is shown to hold for a file that is no longer empty.
    WriteWholeFile(path, "half a track");
  }
  EXPECT_FALSE(fs::exists(path));
  // The folder itself being empty shows that the destructor left no other file behind.
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

TEST(PendingFile, CommitAsGivesTheFinalNameAndReplacesAnOldFile) {
  ScratchFolder scratch;
  const fs::path final = scratch.path() / "Track.MP3";
  WriteWholeFile(final, "old");
  fs::path pendingPath;
  {
    PendingFile pending(scratch.path());
    ASSERT_TRUE(pending.ok());
    pendingPath = pending.path();
    WriteWholeFile(pendingPath, "new");
    ASSERT_TRUE(pending.CommitAs(final));
    // After a commit the object owns nothing: its path is empty and a second CommitAs is refused.
    EXPECT_TRUE(pending.path().empty());
    EXPECT_FALSE(pending.CommitAs(scratch.path() / "Again.MP3"));
  }
  EXPECT_EQ(ReadWholeFile(final), "new");
  // The hidden name is gone, and the destructor of a committed object leaves the final file in
  // place.
  EXPECT_FALSE(fs::exists(pendingPath));
}

TEST(PendingFile, AFailedCommitKeepsNothing) {
  ScratchFolder scratch;
  fs::path pendingPath;
  {
    PendingFile pending(scratch.path());
    ASSERT_TRUE(pending.ok());
    pendingPath = pending.path();
    // Both a final path in a missing folder and an empty path fail, and the object still owns its
    // file, so the destructor removes it.
    EXPECT_FALSE(pending.CommitAs(scratch.path() / "missing" / "Track.MP3"));
    EXPECT_FALSE(pending.CommitAs(fs::path()));
    EXPECT_EQ(pending.path(), pendingPath);
  }
  EXPECT_FALSE(fs::exists(pendingPath));
}

TEST(PendingFile, AMissingFolderGivesNoFile) {
  ScratchFolder scratch;
  PendingFile pending(scratch.path() / "missing");
  EXPECT_FALSE(pending.ok());
  EXPECT_TRUE(pending.path().empty());
  EXPECT_FALSE(pending.CommitAs(scratch.path() / "Track.MP3"));
  // A default, empty folder path fails like a missing folder.
  EXPECT_FALSE(PendingFile(fs::path()).ok());
}

TEST(PendingFile, MovingHandsOverTheFile) {
  ScratchFolder scratch;
  PendingFile first(scratch.path());
  ASSERT_TRUE(first.ok());
  const fs::path path = first.path();
  // Move construction hands over the path unchanged.
  PendingFile second(std::move(first));
  EXPECT_EQ(second.path(), path);
  PendingFile third(scratch.path());
  const fs::path replaced = third.path();
  // Move assignment first removes the file that the target owned, then takes the source's file.
  third = std::move(second);
  EXPECT_FALSE(fs::exists(replaced));  // the file third held before is removed
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(third.CommitAs(scratch.path() / "Track.MP3"));
  EXPECT_TRUE(fs::exists(scratch.path() / "Track.MP3"));
}

// The three ways to get a pending file: Write appends to whatever the file holds, and CommitAs
// puts exactly those bytes in place.
TEST(PendingFile, WriteAppendsAndCommitAsPutsTheBytesInPlace) {
  ScratchFolder scratch;
  // A .part file already holding "abc", which Named with true takes over instead of emptying.
  const fs::path left = scratch.path() / "Left.MP3.part";
  WriteWholeFile(left, "abc");
  struct Case {
    const char* finalName;
    PendingFile pending;
    const char* expected;
  };
  // Each case traced: a fresh or Beside file gets "de", then nothing, then "f", which is "def".
  // The reused file keeps its "abc" first, which gives "abcdef".
  Case cases[] = {
      {"Fresh.MP3", PendingFile(scratch.path()), "def"},
      {"Beside.MP3", PendingFile::Beside(scratch.path() / "Beside.MP3"), "def"},
      {"Reused.MP3", PendingFile::Named(left, true), "abcdef"},
  };
  for (Case& c : cases) {
    ASSERT_TRUE(c.pending.ok()) << c.finalName;
    EXPECT_TRUE(c.pending.Write("de", 2)) << c.finalName;
    // A write of zero bytes still counts as success.
    EXPECT_TRUE(c.pending.Write("", 0)) << c.finalName;
    EXPECT_TRUE(c.pending.Write("f", 1)) << c.finalName;
    ASSERT_TRUE(c.pending.CommitAs(scratch.path() / c.finalName)) << c.finalName;
    EXPECT_EQ(ReadWholeFile(scratch.path() / c.finalName), c.expected) << c.finalName;
    // Once committed, the object refuses to write.
    EXPECT_FALSE(c.pending.Write("g", 1)) << c.finalName;
  }
  // The .part file was committed under Reused.MP3, so its own name no longer exists.
  EXPECT_FALSE(fs::exists(left));
}

TEST(PendingFile, BesideReservesInTheFolderOfTheFile) {
  ScratchFolder scratch;
  const PendingFile pending = PendingFile::Beside(scratch.path() / "Track.MP3");
  ASSERT_TRUE(pending.ok());
  EXPECT_EQ(pending.path().parent_path(), scratch.path());
  EXPECT_EQ(pending.path().filename().string().rfind(".quellora-pending-", 0), 0u);
  EXPECT_FALSE(PendingFile::Beside(fs::path()).ok());
  // A path ending in a slash has no file name, so there is nothing to reserve beside.
  EXPECT_FALSE(PendingFile::Beside(scratch.path().string() + "/").ok());
  EXPECT_FALSE(PendingFile::Beside(scratch.path() / "missing" / "Track.MP3").ok());
}

TEST(PendingFile, AFailedWriteKeepsTheFileFromItsFinalName) {
  ScratchFolder scratch;
  const fs::path final = scratch.path() / "Track.MP3";
  WriteWholeFile(final, "old");
  fs::path pendingPath;
  {
    PendingFile pending(scratch.path());
    ASSERT_TRUE(pending.ok());
    pendingPath = pending.path();
    // A folder in its place: the first Write cannot open it, whoever runs the test.
    fs::remove(pendingPath);
    fs::create_directory(pendingPath);
    // The failed Write makes CommitAs refuse, so "old" stays in place.
    EXPECT_FALSE(pending.Write("new", 3));
    EXPECT_FALSE(pending.CommitAs(final));
    // Even with a writable regular file back at the path, the object keeps refusing: one failed
    // Write spoils it for good.
    fs::remove(pendingPath);
    WriteWholeFile(pendingPath, "");
    EXPECT_FALSE(pending.Write("new", 3));
    EXPECT_FALSE(pending.CommitAs(final));
  }
  EXPECT_EQ(ReadWholeFile(final), "old");
  EXPECT_FALSE(fs::exists(pendingPath));
}

// A pending file belongs to one object at a time: a second one asking for the same name is told
// it is taken and leaves the file as it is.
TEST(PendingFile, ANamedFileInUseIsTakenAndLeftAlone) {
  ScratchFolder scratch;
  const fs::path part = scratch.path() / "Track.MP3.part";
  // The file does not exist yet, so existed() is false after Named creates it.
  PendingFile first = PendingFile::Named(part, true);
  ASSERT_TRUE(first.ok());
  EXPECT_FALSE(first.existed());
  ASSERT_TRUE(first.Write("first", 5));
  // While first still owns the name, a second claim fails with taken() set and leaves the content
  // untouched.
  PendingFile second = PendingFile::Named(part, true);
  EXPECT_FALSE(second.ok());
  EXPECT_TRUE(second.taken());
  EXPECT_EQ(ReadWholeFile(part), "first");
  // Kept, it is free for the next run, which finds it there.
  EXPECT_EQ(first.Keep(), part);
  PendingFile third = PendingFile::Named(part, true);
  ASSERT_TRUE(third.ok());
  // Keep released the file without removing it, so this claim finds it already there.
  EXPECT_TRUE(third.existed());
  EXPECT_TRUE(third.Sync());
  EXPECT_EQ(ReadWholeFile(part), "first");
}

// The hidden pending files of a run that died are removed; those of a live run, and every other
// file, stay.
TEST(PendingFile, AbandonedPendingFilesAreRemovedAndLiveOnesStay) {
  ScratchFolder scratch;
  PendingFile live(scratch.path());
  ASSERT_TRUE(live.ok());
  // A hand-made hidden pending name for a run that is no longer alive.
  WriteWholeFile(scratch.path() / ".quellora-pending-1-00000000-0", "left by a dead run");
  WriteWholeFile(scratch.path() / "Track.MP3", "saved");
  WriteWholeFile(scratch.path() / "Track.MP3.part", "partial");
  // A pending file of a process killed while it held it.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The child reserves a file and reports through the pipe, then blocks in pause until it is
  // killed, so no destructor ever removes its file.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PendingFile killed(scratch.path());
    const char state = killed.ok() ? 'y' : 'n';
    // _exit is used so that the forked copy of the test process runs no atexit handlers or static
    // destructors.
    if (write(ready[1], &state, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char state = 0;
  // This read blocks until the child reports, so its reservation exists before the files are
  // counted.
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  close(ready[0]);
  ASSERT_EQ(state, 'y');
  // Five files: the live one, the hand-made one, Track.MP3, Track.MP3.part and the child's.
  EXPECT_EQ(testing::FilesBelow(scratch.path()).size(), 5u);
  kill(child, SIGKILL);
  int status = 0;
  // Reaping the child makes sure its process is gone before the sweep runs.
  waitpid(child, &status, 0);
  // Two are removed: the hand-made file and the killed child's file. The live file belongs to this
  // running process.
  EXPECT_EQ(RemoveAbandonedPendingFiles(scratch.path()), 2u);
  EXPECT_EQ(
      testing::FilesBelow(scratch.path()),
      (std::vector<std::string>{live.path().filename().string(), "Track.MP3", "Track.MP3.part"}));
  // A missing folder removes nothing and reports 0.
  EXPECT_EQ(RemoveAbandonedPendingFiles(scratch.path() / "missing"), 0u);
}

}  // namespace
}  // namespace quellora
