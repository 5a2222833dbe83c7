// Writing a file so that readers see either the old content or the complete new one, through
// a PendingFile beside it. Kept for the download of a whole file into a named one
// (HttpDownloadFile); new code uses PendingFile::Beside directly.
#pragma once

#include <cstddef>
#include <filesystem>

#include "runtime/file_descriptor.h"
#include "runtime/pending_file.h"

namespace quellora {

/// Collects a file's new content in a pending file beside it (same folder, so the final rename
/// stays on one file system) and puts it in place with Commit. Until Commit succeeds the named
/// file is untouched; a writer destroyed without a successful Commit removes its pending file.
class AtomicFileWriter {
 public:
  /// Reserves the pending file for path; check IsOpen. The path's bytes go to the file system as
  /// they are (no code-page conversion), so any name the system accepts works.
  explicit AtomicFileWriter(std::filesystem::path path);
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  /// False when the folder is missing or not writable, or the path names no file (empty, or
  /// ending with "/").
  bool IsOpen() const noexcept { return pending_.ok(); }
  /// Appends all of data; false (and every later Commit fails) when the write fails.
  bool Write(const void* data, std::size_t size) noexcept { return pending_.Write(data, size); }
  /// Renames the pending file over the final name; false on any failure so far, and then the
  /// pending file is removed.
  bool Commit() noexcept;

 private:
  std::filesystem::path path_;
  PendingFile pending_;
};

}  // namespace quellora
