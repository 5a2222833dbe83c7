// The lock that tells a live run's file from a dead one's: one holder at a time, within one
// process or across two, and none left behind by a process that dies.
#include "runtime/file_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/file_error.h"
#include "support/scratch_folder.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

// A second Take in the same process is refused with kTaken. Once the first lock is released, a new
// Take succeeds. Taking an existing file with kExisting reports created() as false.
TEST(FileLock, OneHolderAtATimeEvenWithinOneProcess) {
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "Track.MP3.part";
  WriteWholeFile(file, "bytes");
  FileLock first = FileLock::Take(file, LockOpen::kExisting);
  ASSERT_TRUE(first.held());
  EXPECT_FALSE(first.created());
  FileLock second = FileLock::Take(file, LockOpen::kCreate);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(second.state(), LockState::kTaken);
  first.Release();
  EXPECT_TRUE(FileLock::Take(file, LockOpen::kCreate).held());
  EXPECT_EQ(ReadWholeFile(file), "bytes");  // taking a lock changes no byte
}

// kExisting on an absent file gives kMissing. kCreateNew makes the file and reports created(), but
// gives kExists once the file is there, even after a release. kCreate cannot make a file inside a
// folder that does not exist, so that Take gives kMissing too.
TEST(FileLock, OpensAsAsked) {
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "new";
  EXPECT_EQ(FileLock::Take(file, LockOpen::kExisting).state(), LockState::kMissing);
  FileLock made = FileLock::Take(file, LockOpen::kCreateNew);
  ASSERT_TRUE(made.held());
  EXPECT_TRUE(made.created());
  EXPECT_TRUE(fs::is_regular_file(file));
  made.Release();
  EXPECT_EQ(FileLock::Take(file, LockOpen::kCreateNew).state(), LockState::kExists);
  EXPECT_EQ(FileLock::Take(scratch.path() / "missing" / "file", LockOpen::kCreate).state(),
            LockState::kMissing);
}

// RemoveFile deletes the file and gives up the lock. A second call, holding nothing, returns
// false.
TEST(FileLock, RemoveFileRemovesItUnderTheLockAndLetsGo) {
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "file";
  FileLock lock = FileLock::Take(file, LockOpen::kCreate);
  ASSERT_TRUE(lock.held());
  EXPECT_TRUE(lock.SyncData());
  EXPECT_TRUE(lock.RemoveFile());
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(lock.RemoveFile());
}

// After the move the source holds nothing, and the lock stays taken through the new owner.
TEST(FileLock, MovingHandsOverTheLock) {
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "file";
  FileLock first = FileLock::Take(file, LockOpen::kCreate);
  FileLock second(std::move(first));
  EXPECT_FALSE(first.held());  // NOLINT(bugprone-use-after-move): a moved-from lock holds nothing
  EXPECT_TRUE(second.held());
  EXPECT_EQ(FileLock::Take(file, LockOpen::kExisting).state(), LockState::kTaken);
}

// Another process holds the lock until it is killed: its death, however sudden, frees it.
TEST(FileLock, AnotherProcessHoldsItUntilItDies) {
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "file";
  // The pipe makes the parent wait until the child has taken the lock, so the check for kTaken
  // cannot run before the child has tried.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock lock = FileLock::Take(file, LockOpen::kCreate);
    const char state = lock.held() ? 'y' : 'n';
    if (write(ready[1], &state, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  close(ready[0]);
  EXPECT_EQ(state, 'y');
  EXPECT_EQ(FileLock::Take(file, LockOpen::kExisting).state(), LockState::kTaken);
  // SIGKILL gives the child no chance to release the lock. waitpid makes sure the child is gone
  // before the last Take, which then succeeds.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(FileLock::Take(file, LockOpen::kExisting).held());
}

// The common errno values map to fixed phrases, with EACCES and EPERM sharing one. Any other code,
// including EIO and zero, gives back the fallback text.
TEST(FileErrorReason, NamesTheCommonReasonsAndFallsBackForOthers) {
  EXPECT_EQ(FileErrorReason(ENOSPC, "cannot write file"), "no space left on device");
  EXPECT_EQ(FileErrorReason(EDQUOT, "cannot write file"), "disk quota exceeded");
  EXPECT_EQ(FileErrorReason(EACCES, "cannot write file"), "permission denied");
  EXPECT_EQ(FileErrorReason(EPERM, "cannot write file"), "permission denied");
  EXPECT_EQ(FileErrorReason(EROFS, "cannot write file"), "read-only file system");
  EXPECT_EQ(FileErrorReason(EFBIG, "cannot write file"), "file too large");
  EXPECT_EQ(FileErrorReason(EIO, "cannot write file"), "cannot write file");
  EXPECT_EQ(FileErrorReason(0, "cannot create file"), "cannot create file");
}

}  // namespace
}  // namespace quellora
