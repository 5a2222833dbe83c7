#include "runtime/pending_file.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "runtime/file_calls.h"
#include "runtime/path_text.h"

namespace quellora {
namespace {

constexpr std::string_view kPendingPrefix = ".quellora-pending-";

// A name no other pending file is likely to have; O_EXCL makes a clash harmless (we try again).
std::filesystem::path PendingName(const std::filesystem::path& folder) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  char name[64];
  std::snprintf(name, sizeof name, "%s%ld-%08x-%u", kPendingPrefix.data(), CurrentProcessId(), seed,
                counter.fetch_add(1));
  return folder / name;
}

// Opens file for appending. 0666 less the umask, as for every file the program writes, so that a
// file filled in place ends up with the same mode as one written under its final name.
int OpenForAppending(const std::filesystem::path& file) {
  return OpenFile(file, O_WRONLY | O_APPEND);
}

}  // namespace

PendingFile::PendingFile(const std::filesystem::path& folder) : PendingFile(folder, false) {}

PendingFile::PendingFile(const std::filesystem::path& folder, bool keepOpen) {
  if (folder.empty()) return;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = PendingName(folder);
    FileLock lock = FileLock::Take(candidate, LockOpen::kCreateNew);
    if (lock.held()) {
      if (keepOpen) fd_ = FileDescriptor(OpenForAppending(candidate));
      if (keepOpen && !fd_) {
        error_ = errno;
        lock.RemoveFile();
        return;
      }
      Hold(std::move(lock), candidate);
      return;
    }
    // Taken or gone: another run's sweep found the name between our create and our lock.
    if (lock.state() == LockState::kFailed) {
      error_ = lock.error();
      return;
    }
  }
}

PendingFile PendingFile::Beside(const std::filesystem::path& file) {
  if (file.empty() || !file.has_filename()) return PendingFile();
  const std::filesystem::path folder = file.parent_path();
  return PendingFile(folder.empty() ? std::filesystem::path(".") : folder, true);
}

PendingFile PendingFile::Named(const std::filesystem::path& file, bool reuseExisting) {
  PendingFile pending;
  if (file.empty()) return pending;
  FileLock lock = FileLock::Take(file, reuseExisting ? LockOpen::kCreate : LockOpen::kCreateNew);
  if (!lock.held()) {
    pending.taken_ = lock.state() == LockState::kTaken;
    pending.error_ = lock.error();
    return pending;
  }
  pending.existed_ = !lock.created();
  pending.Hold(std::move(lock), file);
  return pending;
}

void PendingFile::Hold(FileLock lock, const std::filesystem::path& file) {
  lock_ = std::move(lock);
  path_ = file;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      lock_(std::move(other.lock_)),
      fd_(std::move(other.fd_)),
      failed_(std::exchange(other.failed_, false)),
      taken_(std::exchange(other.taken_, false)),
      existed_(std::exchange(other.existed_, false)),
      error_(std::exchange(other.error_, 0)) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::exchange(other.path_, {});
    lock_ = std::move(other.lock_);
    fd_ = std::move(other.fd_);
    failed_ = std::exchange(other.failed_, false);
    taken_ = std::exchange(other.taken_, false);
    existed_ = std::exchange(other.existed_, false);
    error_ = std::exchange(other.error_, 0);
  }
  return *this;
}

PendingFile::~PendingFile() {
  Remove();
}

bool PendingFile::Write(const void* data, std::size_t size) noexcept {
  if (path_.empty() || failed_) return false;
  if (!fd_) fd_ = FileDescriptor(OpenForAppending(path_));
  if (fd_ && WriteAll(fd_.get(), data, size)) return true;
  error_ = errno;
  failed_ = true;
  return false;
}

bool PendingFile::Sync() noexcept {
  if (path_.empty()) return false;
  if (lock_.SyncData()) return true;
  error_ = errno;
  return false;
}

bool PendingFile::CommitAs(const std::filesystem::path& finalPath) noexcept {
  if (path_.empty() || finalPath.empty() || failed_) return false;
  // A close that fails may have lost written bytes: such a file never takes the final name.
  if (!fd_.Close()) {
    error_ = errno;
    failed_ = true;
  }
  // Renamed while still locked: no other run can take the file over in between.
  if (failed_) return false;
  if (!RenameReplacing(path_, finalPath)) {
    error_ = errno;
    return false;
  }
  lock_.Release();
  path_.clear();
  return true;
}

std::filesystem::path PendingFile::Keep() noexcept {
  fd_.Close();
  lock_.Release();
  failed_ = false;
  return std::exchange(path_, {});
}

void PendingFile::Remove() noexcept {
  fd_.Close();
  failed_ = false;
  if (path_.empty()) return;
  // Removed while still locked, so no other run takes over a file on its way out.
  if (!lock_.RemoveFile()) RemoveFile(path_);
  path_.clear();
}

std::size_t RemoveAbandonedPendingFiles(const std::filesystem::path& folder) {
  std::size_t removed = 0;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::path& file = entries->path();
    if (!PathToUtf8(file.filename()).starts_with(kPendingPrefix)) continue;
    // A file nobody can lock is a live run's; one that can be locked was left by a dead run.
    FileLock lock = FileLock::Take(file, LockOpen::kExisting);
    if (lock.held() && lock.RemoveFile()) ++removed;
  }
  return removed;
}

}  // namespace quellora
