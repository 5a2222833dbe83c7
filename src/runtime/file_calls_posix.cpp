// The POSIX side of runtime/file_calls.h.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/file_calls.h"

namespace quellora {

int OpenFile(const std::filesystem::path& file, int flags) noexcept {
  return ::open(file.c_str(), flags | O_CLOEXEC, 0666);
}

bool TruncateAt(int fd, std::int64_t length) noexcept {
  // A file that already has the length is left alone: on ext4, cutting a file to zero bytes (even
  // an empty one) makes the close that follows write all its data out at once, which costs a
  // whole download's worth of disk writes in the downloading thread.
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  if (status.st_size != length && ::ftruncate(fd, length) != 0) return false;
  return ::lseek(fd, length, SEEK_SET) == length;
}

bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::filesystem::path& file) noexcept {
  return ::unlink(file.c_str()) == 0;
}

bool SyncFileData(int fd) noexcept {
  return ::fdatasync(fd) == 0;
}

long CurrentProcessId() noexcept {
  return static_cast<long>(::getpid());
}

}  // namespace quellora
