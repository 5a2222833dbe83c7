// An owned POSIX file descriptor, and a write that does not stop at short writes.
#pragma once

#include <cstddef>
#include <utility>

namespace quellora {

/// Owns a POSIX file descriptor; closes it on destruction.
class FileDescriptor {
 public:
  FileDescriptor() noexcept = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~FileDescriptor() { Reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  /// Closes the descriptor now; false when close reported an error (the data may be lost).
  bool Close() noexcept;

 private:
  void Reset() noexcept;
  int fd_ = -1;
};

/// Writes all of data to fd, continuing after short writes and EINTR; false on any other error.
bool WriteAll(int fd, const void* data, std::size_t size) noexcept;

}  // namespace quellora
