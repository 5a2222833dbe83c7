// The POSIX side of runtime/file_calls.h.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "runtime/file_calls.h"

namespace quellora {

int OpenFile(const std::filesystem::path& file, int flags) noexcept {
  return ::open(file.c_str(), flags | O_CLOEXEC, 0666);
}

bool TruncateAt(int fd, std::int64_t length) noexcept {
  return ::ftruncate(fd, length) == 0 && ::lseek(fd, length, SEEK_SET) == length;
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
