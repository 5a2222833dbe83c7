#include "runtime/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace quellora {

bool FileDescriptor::Close() noexcept {
  if (fd_ < 0) return true;
  // After close fails the descriptor is gone all the same; never close it twice.
  const int result = ::close(std::exchange(fd_, -1));
  return result == 0;
}

void FileDescriptor::Reset() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

bool WriteAll(int fd, const void* data, std::size_t size) noexcept {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace quellora
