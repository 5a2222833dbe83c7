// What taking a file's lock means on every system: open (or make) the file, lock it without
// waiting, and make sure the name still leads to the locked file; the two calls that differ
// between systems are in file_lock_platform.h.
#include "runtime/file_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "file_lock_platform.h"
#include "runtime/file_calls.h"

namespace quellora {
namespace {

// How often Take starts over when the file it opened was replaced before it was locked.
constexpr int kAttempts = 16;

int Open(const std::filesystem::path& file, int flags) {
  return OpenFile(file, O_WRONLY | O_APPEND | flags);
}

}  // namespace

FileLock::FileLock(FileLock&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::move(other.fd_)),
      state_(std::exchange(other.state_, LockState::kFailed)),
      error_(std::exchange(other.error_, 0)),
      created_(std::exchange(other.created_, false)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    path_ = std::move(other.path_);
    fd_ = std::move(other.fd_);
    state_ = std::exchange(other.state_, LockState::kFailed);
    error_ = std::exchange(other.error_, 0);
    created_ = std::exchange(other.created_, false);
  }
  return *this;
}

FileLock FileLock::Take(const std::filesystem::path& file, LockOpen how) {
  FileLock lock;
  lock.path_ = file;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    bool created = how != LockOpen::kExisting;
    FileDescriptor fd(created ? Open(file, O_CREAT | O_EXCL) : Open(file, 0));
    if (!fd && created && errno == EEXIST && how == LockOpen::kCreate) {
      created = false;
      fd = FileDescriptor(Open(file, 0));
      if (!fd && errno == ENOENT) continue;  // removed meanwhile: make it
    }
    if (!fd) {
      lock.error_ = errno;
      lock.state_ = errno == EEXIST   ? LockState::kExists
                    : errno == ENOENT ? LockState::kMissing
                                      : LockState::kFailed;
      if (lock.state_ != LockState::kFailed) lock.error_ = 0;
      return lock;
    }
    if (!LockWithoutWaiting(fd.get())) {
      lock.state_ = errno == EWOULDBLOCK ? LockState::kTaken : LockState::kFailed;
      lock.error_ = lock.state_ == LockState::kFailed ? errno : 0;
      return lock;
    }
    // Locked, but perhaps a file its holder removed or renamed away before letting go of it.
    if (StillNamed(fd.get(), file)) {
      lock.fd_ = std::move(fd);
      lock.state_ = LockState::kHeld;
      lock.created_ = created;
      return lock;
    }
    if (how == LockOpen::kCreateNew) {
      lock.state_ = LockState::kMissing;
      return lock;
    }
  }
  lock.state_ = LockState::kFailed;
  lock.error_ = EAGAIN;
  return lock;
}

bool FileLock::SyncData() noexcept {
  return fd_ && SyncFileData(fd_.get());
}

bool FileLock::RemoveFile() noexcept {
  if (!fd_) return false;
  const bool removed = quellora::RemoveFile(path_);
  if (!removed) error_ = errno;
  Release();
  return removed;
}

void FileLock::Release() noexcept {
  fd_.Close();
}

}  // namespace quellora
