// The download archive (--archive FILE): an SQLite database of the tracks this program has
// saved, and of the downloads that stopped part-way, so a later run can skip what it already has
// and resume what it has begun.
//
// One row per saved track, keyed by service origin and track id (recording a track again
// replaces its row): album title, title, the file's path relative to the output folder, its size
// and SHA-256, the ETag and Last-Modified of the audio answer, and when it was saved. A second
// table keeps one row per download under way or stopped part-way with the facts a resume needs
// (its file, the audio's address, version, and the bytes of it in the file).
//
// Texts (origin, track id, titles, audio address) are Text in the program's code page here and
// UTF-8 in the database, so any SQLite tool reads it; paths are stored relative to the output
// folder and are never absolute nor lead out of it (rows that do are ignored).
//
// Several processes may use one archive at the same time: it runs in WAL mode with a busy
// timeout of 10 s, and every write is one short BEGIN IMMEDIATE transaction. Within a process one
// DownloadArchive is shared by all threads: every call is serialised on its connection.
//
// Opening never changes a file that is not such an archive: a missing or empty (0-byte) file is
// made into a new archive; any other file must already be one (SQLite header and this program's
// application id, read before SQLite opens it as a database, then a schema version this build
// knows) or Open fails with a message and leaves its bytes as they were.
//
// Errors: every call answers with an ArchiveResult (a value or a one-line message) or, when it
// gives nothing back, an ArchiveStatus (a one-line message or none); nothing here throws.
//
// The download engine, whenever an archive is open, calls FindSaved for every track before it
// fetches anything for it: a track the archive lists, its file in place with its size, is
// skipped without a request (--skip-existing is a separate rule, applied later to the file name
// the track would get). FindPartial picks the file a track's audio goes into, to continue what
// an earlier run left (PartialFileRecorded tells whether a partial file that no row of the track
// names belongs to another track). RecordPartial writes the row as soon as an answer starts
// filling the partial file and again as the file grows, so a run that is killed is resumed like
// one that was interrupted; when a transfer stops part-way it keeps the file for the next run if
// the server named the audio's version, and RemovePartial forgets it otherwise. Only after a file
// has taken its final name does the engine call RecordSaved (with the SHA-256 it computed, by
// FileSha256Hex, before the rename, while the file was locked for the run), then RemovePartial.
// DescribeSavedFile measures a saved file for a caller that has not done so.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "runtime/text.h"

namespace quellora {

/// The database header's application id of an archive: "QLDA".
inline constexpr std::int32_t kArchiveApplicationId = 0x514C4441;
/// The schema version this build writes and reads (PRAGMA user_version).
inline constexpr int kArchiveSchemaVersion = 1;
/// How long a call waits for another process's write to finish before it fails.
inline constexpr int kArchiveBusyTimeoutMs = 10000;

/// The result of an archive call: a value, or the reason it failed (empty on success).
template <typename T>
struct ArchiveResult {
  T value{};
  std::string error;
  bool ok() const noexcept { return error.empty(); }
};

/// The result of an archive call that gives nothing back.
struct ArchiveStatus {
  std::string error;
  bool ok() const noexcept { return error.empty(); }
};

/// One saved track.
struct SavedTrack {
  Text origin;
  Text trackId;
  Text albumTitle;
  Text title;
  /// The file, relative to the output folder.
  std::filesystem::path relativePath;
  std::uint64_t size = 0;
  /// SHA-256 of the file's bytes, 64 lower-case hex digits.
  std::string sha256;
  /// The audio answer's ETag and Last-Modified header values as sent; empty when absent.
  std::string etag;
  std::string lastModified;
  /// When the file was saved, in Unix seconds; 0 when recording means "now".
  std::int64_t savedAt = 0;

  friend bool operator==(const SavedTrack&, const SavedTrack&) = default;
};

/// Which header a partial download's validator came from.
enum class ValidatorKind { kNone, kEtag, kLastModified };

/// One download that stopped part-way.
struct PartialDownload {
  Text origin;
  Text trackId;
  /// The partial file, relative to the output folder.
  std::filesystem::path relativePath;
  Text audioAddress;
  ValidatorKind validatorKind = ValidatorKind::kNone;
  /// The ETag or Last-Modified value that a resumed request sends in If-Range.
  std::string validator;
  /// The bytes of that version in the partial file when the row was written: the file's length
  /// then. A later run continues from there (the file may have grown since: the bytes past this
  /// length were never recorded and are cut off first); -1 when unknown.
  std::int64_t length = -1;

  friend bool operator==(const PartialDownload&, const PartialDownload&) = default;
};

class DownloadArchive {
 public:
  /// Opens the archive at file (see the top of this header for what it accepts), creating it
  /// when missing or empty.
  static ArchiveResult<std::unique_ptr<DownloadArchive>> Open(const std::filesystem::path& file);

  DownloadArchive(const DownloadArchive&) = delete;
  DownloadArchive& operator=(const DownloadArchive&) = delete;
  ~DownloadArchive();

  const std::filesystem::path& file() const noexcept { return file_; }

  /// Records a saved track, replacing an earlier row of the same origin and track id.
  ArchiveStatus RecordSaved(const SavedTrack& track);

  /// The track's row when the archive lists it and outputFolder / its path is a regular file of
  /// the recorded size (the bytes are not hashed again); std::nullopt otherwise.
  ArchiveResult<std::optional<SavedTrack>> FindSaved(const Text& origin, const Text& trackId,
                                                     const std::filesystem::path& outputFolder);

  /// Records a partial download, replacing an earlier one of the same origin and track id.
  ArchiveStatus RecordPartial(const PartialDownload& partial);
  /// The partial download of the track; std::nullopt when none is recorded.
  ArchiveResult<std::optional<PartialDownload>> FindPartial(const Text& origin,
                                                            const Text& trackId);
  /// Forgets the partial download of the track (nothing to forget is no error).
  ArchiveStatus RemovePartial(const Text& origin, const Text& trackId);
  /// Whether a partial download of any track (of any origin) names relativePath as its file.
  ArchiveResult<bool> PartialFileRecorded(const std::filesystem::path& relativePath);

 private:
  // The connection and the lock that serialises its use; defined where SQLite is known.
  struct Connection;

  DownloadArchive(std::filesystem::path file, std::unique_ptr<Connection> connection);

  std::filesystem::path file_;
  std::unique_ptr<Connection> connection_;
};

/// Measures a file that has just taken its final name: its path relative to outputFolder, its
/// size and its SHA-256; the other fields are left for the caller. An error when the file cannot
/// be read or does not lie inside outputFolder.
ArchiveResult<SavedTrack> DescribeSavedFile(const std::filesystem::path& outputFolder,
                                            const std::filesystem::path& file);

}  // namespace quellora
