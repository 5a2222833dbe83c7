#include "runtime/file_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "runtime/file_descriptor.h"
#include "support/scratch_folder.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::WriteWholeFile;

struct TruncateCase {
  const char* name;
  std::string before;
  std::int64_t length;
  // The file after the cut and one more byte "Z" written at the write position.
  std::string after;
};

class TruncateAtCases : public ::testing::TestWithParam<TruncateCase> {};

TEST_P(TruncateAtCases, LeavesTheLengthAndWritesThere) {
  const TruncateCase& c = GetParam();
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "f";
  WriteWholeFile(file, c.before);
  FileDescriptor fd(OpenFile(file, O_WRONLY));
  ASSERT_TRUE(fd);
  ASSERT_TRUE(TruncateAt(fd.get(), c.length));
  ASSERT_TRUE(WriteAll(fd.get(), "Z", 1));
  ASSERT_TRUE(fd.Close());
  EXPECT_EQ(ReadWholeFile(file), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, TruncateAtCases,
                         ::testing::Values(TruncateCase{"Shorter", "abcdef", 2, "abZ"},
                                           TruncateCase{"SameLength", "abc", 3, "abcZ"},
                                           TruncateCase{"EmptyToZero", "", 0, "Z"},
                                           TruncateCase{"ToZero", "abc", 0, "Z"},
                                           TruncateCase{"Longer", "ab", 4,
                                                        std::string("ab\0\0Z", 5)}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that already has the length is not cut at all: on ext4 a cut to zero bytes makes the
// close write all the file's data out at once. A cut that did happen would show as a new
// modification time.
TEST(TruncateAt, AFileOfThatLengthIsNotTouched) {
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "f";
  for (const std::string& content : {std::string(), std::string("abc")}) {
    WriteWholeFile(file, content);
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    fs::last_write_time(file, past);
    FileDescriptor fd(OpenFile(file, O_WRONLY));
    ASSERT_TRUE(fd);
    ASSERT_TRUE(TruncateAt(fd.get(), static_cast<std::int64_t>(content.size())));
    ASSERT_TRUE(fd.Close());
    EXPECT_EQ(fs::last_write_time(file), past) << "content '" << content << "'";
  }
}

TEST(TruncateAt, AClosedDescriptorFailsWithItsError) {
  errno = 0;
  EXPECT_FALSE(TruncateAt(-1, 0));
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace quellora
