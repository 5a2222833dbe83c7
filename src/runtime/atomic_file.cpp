#include "runtime/atomic_file.h"

#include <utility>

namespace quellora {

AtomicFileWriter::AtomicFileWriter(std::filesystem::path path)
    : path_(std::move(path)), pending_(PendingFile::Beside(path_)) {}

bool AtomicFileWriter::Commit() noexcept {
  if (pending_.CommitAs(path_)) return true;
  // Removed now rather than with the writer: a failed commit leaves nothing behind.
  const PendingFile discarded = std::move(pending_);
  return false;
}

}  // namespace quellora
