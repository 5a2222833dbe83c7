// The Windows side of runtime/file_lock.h: LockFileEx on a handle of the lock's own. The lock
// covers one byte far past any data (Windows locks are mandatory for the locked bytes, so the
// file's own content stays writable through other handles), and the handle is shared for
// deleting, so the file can be renamed or removed while locked, as with flock(2).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <utility>

#include "runtime/file_calls.h"
#include "runtime/file_lock.h"
#include "windows_error.h"

namespace quellora {
namespace {

constexpr int kAttempts = 16;
// The locked byte: the last offset a file could have, never written by the program.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFEu;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFFu;

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// The volume and file index of an open file; false when Windows cannot tell.
bool Identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info) != 0;
}

// Whether path still names the file open on fd (not removed, renamed away or replaced).
bool StillNamed(int fd, const std::filesystem::path& path) {
  FILE_STANDARD_INFO standard{};
  if (::GetFileInformationByHandleEx(HandleOf(fd), FileStandardInfo, &standard, sizeof standard) &&
      standard.DeletePending) {
    return false;
  }
  HANDLE named =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION opened{};
  BY_HANDLE_FILE_INFORMATION current{};
  const bool same = Identity(HandleOf(fd), opened) && Identity(named, current) &&
                    opened.dwVolumeSerialNumber == current.dwVolumeSerialNumber &&
                    opened.nFileIndexHigh == current.nFileIndexHigh &&
                    opened.nFileIndexLow == current.nFileIndexLow;
  ::CloseHandle(named);
  return same;
}

// Takes the lock without waiting; false with errno EWOULDBLOCK when another handle holds it.
bool LockWithoutWaiting(int fd) {
  OVERLAPPED where{};
  where.Offset = kLockOffsetLow;
  where.OffsetHigh = kLockOffsetHigh;
  if (::LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &where)) {
    return true;
  }
  const DWORD error = ::GetLastError();
  errno = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EWOULDBLOCK
                                                                     : ErrnoFromWindowsError(error);
  return false;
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
    const int flags = O_WRONLY | O_APPEND;
    FileDescriptor fd(OpenFile(file, created ? flags | O_CREAT | O_EXCL : flags));
    if (!fd && created && errno == EEXIST && how == LockOpen::kCreate) {
      created = false;
      fd = FileDescriptor(OpenFile(file, flags));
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
