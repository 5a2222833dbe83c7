// The archive's row of one track's partial file, kept in step with the file while its audio
// arrives (engine/track_fetch.h): written when an answer starts filling the file (its version,
// the bytes kept), then as the file grows, at most every kRecordStep bytes or kRecordInterval,
// each time after the bytes it counts were flushed to disk. So the row never counts more bytes
// than the file holds, and a run that is killed (or loses power) is continued by the next one
// like a run that was interrupted. Used by the worker that downloads the track; not thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "archive/download_archive.h"
#include "http/download.h"
#include "runtime/pending_file.h"

namespace quellora {

inline constexpr std::int64_t kRecordStep = 4 * 1024 * 1024;
inline constexpr std::chrono::seconds kRecordInterval{2};

class PartialRecord {
 public:
  /// row: the facts of the partial download besides its validator and length (origin, track id,
  /// file relative to the output folder, audio address). archive and file are not owned and must
  /// outlive the object; file is the partial file row names.
  PartialRecord(DownloadArchive& archive, PartialDownload row, PendingFile& file);

  /// The archive holds this row already (the file the track's row named): validator and length.
  void Recorded(const std::string& validator, std::int64_t length);

  /// Told while the transfer runs: the file holds bytes bytes of the version resume names (total:
  /// its whole length, -1 while unknown). Writes the row at once when the version changed or the
  /// file shrank (before the new version's bytes are written: see HttpDownloadResumable), and as
  /// the file grows; never for a file that is whole (it is committed next). A version without a
  /// validator cannot be resumed: its row is removed instead.
  void Observe(const ResumePoint& resume, std::int64_t bytes, std::int64_t total);

  /// After a download that stopped part-way: cuts the file to the bytes resume counts and
  /// records exactly that; false when it cannot be continued (no validator, no bytes) or the row
  /// cannot be written, after which the row is gone.
  bool KeepFor(const ResumePoint& resume);

  /// Removes the row.
  void Forget();

 private:
  void Write(const std::string& validator, std::int64_t length);

  DownloadArchive& archive_;
  PartialDownload row_;
  PendingFile& file_;
  // What the archive holds now: a row with this validator and length (none when the validator
  // is empty), once anything was recorded or found.
  bool known_ = false;
  std::string validator_;
  std::int64_t length_ = 0;
  // When the row was last written, or last refused (failed_).
  std::chrono::steady_clock::time_point at_;
  bool failed_ = false;
};

}  // namespace quellora
