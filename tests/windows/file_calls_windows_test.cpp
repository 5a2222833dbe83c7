// The Windows sides of the file seams: wide paths, replacing renames, LockFileEx locks, the
// pending file that takes its final name over an existing file, the SHA-256 of CNG.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "archive/file_digest.h"
#include "runtime/file_calls.h"
#include "runtime/file_descriptor.h"
#include "runtime/file_lock.h"
#include "runtime/path_text.h"
#include "runtime/pending_file.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;

// Each test gets its own empty folder in the temporary directory, removed again after the test.
class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and tests in one run from sharing a
    // folder; remove_all first clears a folder left by an earlier run that did not reach TearDown.
    folder_ = fs::temp_directory_path() /
              ("quellora-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code error;
    // The error_code overload means a folder that cannot be removed is left behind rather than
    // throwing from TearDown.
    fs::remove_all(folder_, error);
  }
  std::string Read(const fs::path& file) {
    // Binary mode keeps "\r\n" from being translated; a missing file reads as the empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path folder_;
};

TEST_F(Scratch, ChineseNamesAreWidePaths) {
  const fs::path file = folder_ / PathFromUtf8("\xE4\xB8\x89\xE5\x9B\xBD.MP3");  // 三国.MP3
  EXPECT_EQ(file.filename().wstring(), L"\u4E09\u56FD.MP3");
  FileDescriptor fd(OpenFile(file, O_WRONLY | O_CREAT | O_EXCL));
  ASSERT_TRUE(fd);
  EXPECT_TRUE(WriteAll(fd.get(), "abc", 3));
  EXPECT_TRUE(fd.Close());
  EXPECT_EQ(Read(file), "abc");
  EXPECT_EQ(PathToUtf8(file.filename()), "\xE4\xB8\x89\xE5\x9B\xBD.MP3");
  // With O_EXCL, opening a file that exists fails POSIX-style: -1 with errno EEXIST.
  EXPECT_EQ(OpenFile(file, O_WRONLY | O_CREAT | O_EXCL), -1);
  EXPECT_EQ(errno, EEXIST);
}

TEST_F(Scratch, RenameReplacesAnExistingFile) {
  std::ofstream(folder_ / "old", std::ios::binary) << "old";
  std::ofstream(folder_ / "new", std::ios::binary) << "new";
  EXPECT_TRUE(RenameReplacing(folder_ / "new", folder_ / "old"));
  EXPECT_EQ(Read(folder_ / "old"), "new");
  EXPECT_FALSE(fs::exists(folder_ / "new"));
  // A failed rename returns false and leaves ENOENT in errno.
  EXPECT_FALSE(RenameReplacing(folder_ / "missing", folder_ / "old"));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(Scratch, TruncateCutsAndMovesTheWritePosition) {
  const fs::path file = folder_ / "f";
  FileDescriptor fd(OpenFile(file, O_WRONLY | O_CREAT));
  ASSERT_TRUE(fd);
  ASSERT_TRUE(WriteAll(fd.get(), "abcdef", 6));
  // Cutting "abcdef" to 2 bytes and then writing "Z" gives "abZ": the write lands at the new end,
  // not at offset 6.
  ASSERT_TRUE(TruncateAt(fd.get(), 2));
  ASSERT_TRUE(WriteAll(fd.get(), "Z", 1));
  fd.Close();
  EXPECT_EQ(Read(file), "abZ");
}

TEST_F(Scratch, TwoLocksOnOneFileExcludeEachOther) {
  const fs::path file = folder_ / "locked.part";
  // While the first lock is held, kExisting reports kTaken and kCreateNew reports kExists, since
  // the file now exists.
  FileLock first = FileLock::Take(file, LockOpen::kCreateNew);
  ASSERT_EQ(first.state(), LockState::kHeld);
  EXPECT_TRUE(first.created());
  EXPECT_EQ(FileLock::Take(file, LockOpen::kExisting).state(), LockState::kTaken);
  EXPECT_EQ(FileLock::Take(file, LockOpen::kCreateNew).state(), LockState::kExists);
  // The locked byte lies past any data: the file stays writable through other descriptors.
  FileDescriptor writer(OpenFile(file, O_WRONLY | O_APPEND));
  ASSERT_TRUE(writer);
  EXPECT_TRUE(WriteAll(writer.get(), "data", 4));
  writer.Close();
  // After Release, a second lock is taken on the same file; removing the file through it makes a
  // later kExisting take report kMissing.
  first.Release();
  FileLock second = FileLock::Take(file, LockOpen::kExisting);
  EXPECT_EQ(second.state(), LockState::kHeld);
  EXPECT_TRUE(second.RemoveFile());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(FileLock::Take(file, LockOpen::kExisting).state(), LockState::kMissing);
}

TEST_F(Scratch, PendingFileTakesItsNameOverAnOldFile) {
  const fs::path final = folder_ / PathFromUtf8("\xE5\xAE\x8C.MP3");
  std::ofstream(final, std::ios::binary) << "old content";
  // The pending file is created in the folder of the final name, and CommitAs replaces the old
  // file there.
  PendingFile pending = PendingFile::Beside(final);
  ASSERT_TRUE(pending.ok());
  ASSERT_TRUE(pending.Write("new", 3));
  ASSERT_TRUE(pending.CommitAs(final));
  EXPECT_EQ(Read(final), "new");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) ++entries;
  EXPECT_EQ(entries, 1u);  // no hidden pending file is left
}

TEST_F(Scratch, AbandonedPendingFilesGoButHeldOnesStay) {
  PendingFile held(folder_);
  ASSERT_TRUE(held.ok());
  // The name imitates a pending file that no process holds; only it is removed (count 1), while
  // the held one stays.
  std::ofstream(folder_ / ".quellora-pending-1-dead-0", std::ios::binary) << "x";
  EXPECT_EQ(RemoveAbandonedPendingFiles(folder_), 1u);
  EXPECT_TRUE(fs::exists(held.path()));
}

TEST_F(Scratch, Sha256OfAFile) {
  const fs::path file = folder_ / "abc";
  std::ofstream(file, std::ios::binary) << "abc";
  // These are the SHA-256 digests of "abc" and of empty input; a missing file gives nullopt.
  EXPECT_EQ(FileSha256Hex(file),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Opening the stream creates the file; nothing is written, so it stays empty.
  std::ofstream(folder_ / "empty", std::ios::binary).flush();
  EXPECT_EQ(FileSha256Hex(folder_ / "empty"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(FileSha256Hex(folder_ / "missing"), std::nullopt);
}

}  // namespace
}  // namespace quellora
