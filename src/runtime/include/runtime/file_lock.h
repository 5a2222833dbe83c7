// An exclusive advisory lock on one file, held through a descriptor of the lock's own: the seam
// by which a run tells a file that a live run is writing from one that a run left behind.
//
// Only other FileLocks are kept out (this process's or another's: two locks on one file exclude
// each other even within one process); nothing stops a writer that does not ask. The lock lives
// as long as its descriptor, so a process that dies, however it dies, leaves no lock behind: a
// file nobody can lock belongs to a live run, and a file that can be locked to nobody.
//
// Take locks the file its path names at the moment it returns: a file removed or replaced under
// that path between the open and the lock (by the run that held it) is not taken for it.
// POSIX: flock(2) on a descriptor opened for appending (mode 0666 less the umask when created);
// Windows (file_lock_windows.cpp): LockFileEx on a handle shared for deleting. Move-only; one
// object is used by one thread at a time.
#pragma once

#include <filesystem>

#include "runtime/file_descriptor.h"

namespace quellora {

/// How Take opens the file.
enum class LockOpen {
  kExisting,   // the file must be there
  kCreate,     // the file is created when missing
  kCreateNew,  // the file must not be there yet (O_EXCL)
};

/// What Take found.
enum class LockState {
  kHeld,     // the lock is this object's
  kTaken,    // another FileLock holds it; the file was left as it was
  kMissing,  // no such file (kExisting), or it went away while being locked (kCreateNew)
  kExists,   // kCreateNew, and a file of that name is there
  kFailed,   // it could not be opened or locked; error() says why
};

class FileLock {
 public:
  FileLock() noexcept = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  /// Releases the lock (the file stays).
  ~FileLock() = default;

  /// Opens file as how says and takes its lock without waiting.
  static FileLock Take(const std::filesystem::path& file, LockOpen how);

  LockState state() const noexcept { return state_; }
  bool held() const noexcept { return static_cast<bool>(fd_); }
  /// The errno behind kFailed; 0 otherwise.
  int error() const noexcept { return error_; }
  /// Whether Take made the file (it was not there before).
  bool created() const noexcept { return created_; }

  /// Flushes the file's data to its storage (whoever wrote it), so what a record says is there
  /// survives a power cut; false when not held or the flush fails.
  bool SyncData() noexcept;
  /// Removes the file while still holding its lock, then releases it; false when not held or
  /// the removal fails (the lock is released all the same).
  bool RemoveFile() noexcept;
  /// Releases the lock now; the file stays.
  void Release() noexcept;

 private:
  std::filesystem::path path_;
  FileDescriptor fd_;
  LockState state_ = LockState::kFailed;
  int error_ = 0;
  bool created_ = false;
};

}  // namespace quellora
