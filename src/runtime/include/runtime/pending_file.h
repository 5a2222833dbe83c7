// A file that is filled under a name of its own and gets its final name later: readers of the
// final name see either what was there before or the whole new content, never a part of it.
// This program's one way to write a file that replaces another.
//
// The download run fills each track's audio in a pending file (TrackDownloader::AudioFile picks
// it: a fresh hidden one, or with a download archive a "<name>.MP3.part" one, or the file an
// earlier run left part-way) and gives it its final name with CommitAs in track order, so the
// names given do not depend on which worker finished first; a download that stops part-way and
// is recorded in the archive is kept for the next run (Keep). FileWriteBytes and HttpDownloadFile
// write a whole file through one made by Beside.
//
// The fresh pending name is a hidden file in the target folder (same folder, so the final
// rename stays on one file system): ".quellora-pending-<pid>-<random>-<n>", reserved empty with
// O_EXCL (mode 0666 less the umask) so that no two pending files, of this run or another,
// collide. It never ends in ".MP3", so it cannot take a track's name. The owner fills it, either
// by its path (a descriptor of its own opened on path()) or through Write, then calls CommitAs;
// a pending file destroyed uncommitted is removed.
//
// A pending file belongs to one object at a time, of this process or another: every one holds
// the lock of its file (runtime/file_lock.h) from the moment it is made or taken over until it
// is committed (the rename happens under the lock), kept or removed. So a second run that finds
// a ".part" file in use leaves it alone (Named reports it taken), and the hidden pending files
// that nobody holds are those of a run that died (SIGKILL, a power cut): the next run in that
// folder removes them (RemoveAbandonedPendingFiles). Each object holds one descriptor for its
// lock; only Beside keeps a second one, for Write, from the start (the others open it at the
// first Write). Move-only; one object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <filesystem>

#include "runtime/file_descriptor.h"
#include "runtime/file_lock.h"

namespace quellora {

class PendingFile {
 public:
  /// No file: !ok().
  PendingFile() = default;
  /// Reserves a fresh hidden pending file in folder; check ok().
  explicit PendingFile(const std::filesystem::path& folder);

  /// A fresh hidden pending file in the folder of file (the working folder for a bare name), to
  /// be committed as file. !ok() when file names no file (empty, or ending with "/") or the
  /// folder is missing or not writable.
  static PendingFile Beside(const std::filesystem::path& file);

  /// A pending file under the given name instead of a fresh hidden one: created new (O_EXCL)
  /// unless reuseExisting, which takes a file of that name as it is (the bytes an earlier run
  /// left there) or creates it. !ok() when it cannot be created (or exists, without
  /// reuseExisting), or when another pending file holds it (taken(): it is left as it is).
  static PendingFile Named(const std::filesystem::path& file, bool reuseExisting);
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  /// False when the folder is missing or not writable.
  bool ok() const noexcept { return !path_.empty(); }
  /// Named found the file held by another pending file, of this process or another.
  bool taken() const noexcept { return taken_; }
  /// Named with reuseExisting took over a file that was there already.
  bool existed() const noexcept { return existed_; }
  /// The errno of the last failure (making, writing, closing or renaming the file); 0 when
  /// none is known.
  int error() const noexcept { return error_; }
  /// The pending file's path; empty when !ok() or after a successful CommitAs.
  const std::filesystem::path& path() const noexcept { return path_; }

  /// Appends all of data to the file (after any bytes it already holds). False when !ok() or
  /// the file cannot be opened or written; every later CommitAs then fails too.
  bool Write(const void* data, std::size_t size) noexcept;

  /// Flushes the bytes written to the file so far (through any descriptor) to its storage; false
  /// when !ok() or the flush fails.
  bool Sync() noexcept;

  /// Closes the file and renames it to finalPath, replacing a file of that name, then lets go
  /// of its lock. False when !ok(), a Write failed, or the close or the rename fails; the pending
  /// file then stays (and is removed on destruction).
  bool CommitAs(const std::filesystem::path& finalPath) noexcept;

  /// Lets the file stay where it is (it is no longer removed on destruction), lets go of its
  /// lock and returns its path; the object is then empty. Meant for a Named file: a hidden one
  /// left behind is removed by the next RemoveAbandonedPendingFiles in its folder.
  std::filesystem::path Keep() noexcept;

 private:
  // Reserves a fresh hidden file in folder; keepOpen keeps its descriptor for Write.
  PendingFile(const std::filesystem::path& folder, bool keepOpen);

  void Remove() noexcept;
  // Takes over a locked file as this object's.
  void Hold(FileLock lock, const std::filesystem::path& file);

  std::filesystem::path path_;
  // The file's lock, held while path_ is set.
  FileLock lock_;
  // The descriptor Write uses: open from the reservation for Beside, from the first Write
  // otherwise, until the file is committed, kept or removed.
  FileDescriptor fd_;
  // Set when a Write failed: the content is not whole, so it never takes the final name.
  bool failed_ = false;
  bool taken_ = false;
  bool existed_ = false;
  int error_ = 0;
};

/// Removes the hidden pending files in folder that no pending file holds: those of runs that
/// ended without removing them (killed, or cut off by a power failure). Those of a live run, this
/// one included, stay. Returns how many it removed.
std::size_t RemoveAbandonedPendingFiles(const std::filesystem::path& folder);

}  // namespace quellora
