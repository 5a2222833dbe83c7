#include "runtime/pending_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <utility>

namespace quellora {
namespace {

// A name no other pending file is likely to have; O_EXCL makes a clash harmless (we try again).
std::filesystem::path PendingName(const std::filesystem::path& folder) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  char name[64];
  std::snprintf(name, sizeof name, ".quellora-pending-%ld-%08x-%u", static_cast<long>(getpid()),
                seed, counter.fetch_add(1));
  return folder / name;
}

// Opens file for appending; flags adds O_CREAT, O_EXCL and the like. 0666 less the umask, as for
// every file the program writes, so that a file filled in place ends up with the same mode as
// one written under its final name.
int OpenForAppending(const std::filesystem::path& file, int flags) {
  return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | flags, 0666);
}

}  // namespace

PendingFile::PendingFile(const std::filesystem::path& folder) : PendingFile(folder, false) {}

PendingFile::PendingFile(const std::filesystem::path& folder, bool keepOpen) {
  if (folder.empty()) return;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = PendingName(folder);
    const int fd = OpenForAppending(candidate, O_CREAT | O_EXCL);
    if (fd >= 0) {
      FileDescriptor reserved(fd);
      if (keepOpen) fd_ = std::move(reserved);
      path_ = std::move(candidate);
      return;
    }
    if (errno != EEXIST) return;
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
  const int fd = OpenForAppending(file, O_CREAT | (reuseExisting ? 0 : O_EXCL));
  if (fd < 0) return pending;
  ::close(fd);
  pending.path_ = file;
  return pending;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      fd_(std::move(other.fd_)),
      failed_(std::exchange(other.failed_, false)) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::exchange(other.path_, {});
    fd_ = std::move(other.fd_);
    failed_ = std::exchange(other.failed_, false);
  }
  return *this;
}

PendingFile::~PendingFile() {
  Remove();
}

bool PendingFile::Write(const void* data, std::size_t size) noexcept {
  if (path_.empty() || failed_) return false;
  if (!fd_) fd_ = FileDescriptor(OpenForAppending(path_, 0));
  if (fd_ && WriteAll(fd_.get(), data, size)) return true;
  failed_ = true;
  return false;
}

bool PendingFile::CommitAs(const std::filesystem::path& finalPath) noexcept {
  if (path_.empty() || finalPath.empty() || failed_) return false;
  // A close that fails may have lost written bytes: such a file never takes the final name.
  if (!fd_.Close()) failed_ = true;
  if (failed_ || ::rename(path_.c_str(), finalPath.c_str()) != 0) return false;
  path_.clear();
  return true;
}

std::filesystem::path PendingFile::Keep() noexcept {
  fd_.Close();
  failed_ = false;
  return std::exchange(path_, {});
}

void PendingFile::Remove() noexcept {
  fd_.Close();
  failed_ = false;
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace quellora
