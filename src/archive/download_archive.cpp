/*
 * Keeps the SQLite download archive: checks a file's first bytes before SQLite touches it, makes
 * or verifies the two-table schema, then reads and writes saved-track and partial-download rows.
 * Open works in a fixed order (file status and size, header and application id, schema inside
 * BEGIN IMMEDIATE, then WAL mode and synchronous NORMAL) and hands the connection to a Connection
 * whose mutex every later call holds while it uses db. Writes go through InWriteTransaction, which
 * wraps one statement in BEGIN IMMEDIATE and COMMIT and rolls back on any error. Stored paths are
 * checked by StaysInside both when written and when read, and texts are converted to UTF-8 on the
 * way in and back on the way out.
 */
#include "archive/download_archive.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "archive/file_digest.h"
#include "runtime/codepage.h"
#include "runtime/path_text.h"
#include "sqlite_handle.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;

// The first 16 bytes of every SQLite database file; the application id is the big-endian
// 32-bit number at offset 68 of the 100-byte header.
constexpr char kSqliteMagic[] = "SQLite format 3";
// A file shorter than the header cannot hold an application id; the id takes the four bytes at
// offsets 68 to 71.
constexpr int kHeaderSize = 100;
constexpr int kApplicationIdOffset = 68;

// The tables of schema kArchiveSchemaVersion; any change to them takes a new version number.
constexpr const char* kCreateSchema = R"sql(
CREATE TABLE saved_tracks (
  origin TEXT NOT NULL,
  track_id TEXT NOT NULL,
  album_title TEXT NOT NULL,
  title TEXT NOT NULL,
  relative_path TEXT NOT NULL,
  size INTEGER NOT NULL,
  sha256 TEXT NOT NULL,
  etag TEXT NOT NULL,
  last_modified TEXT NOT NULL,
  saved_at INTEGER NOT NULL,
  PRIMARY KEY (origin, track_id)
);
CREATE TABLE partial_downloads (
  origin TEXT NOT NULL,
  track_id TEXT NOT NULL,
  relative_path TEXT NOT NULL,
  audio_address TEXT NOT NULL,
  validator_kind TEXT NOT NULL CHECK (validator_kind IN ('', 'etag', 'last-modified')),
  validator TEXT NOT NULL,
  length INTEGER NOT NULL,
  PRIMARY KEY (origin, track_id)
);
)sql";

// Quotes a path, as UTF-8, for the one-line messages.
std::string Quoted(const fs::path& file) {
  return "\"" + PathToUtf8(file) + "\"";
}

// Reads four bytes from offset, most significant first: bytes 00 00 01 02 give 258. The unsigned
// value is cast to int32 so it compares with kArchiveApplicationId as the same signed type.
std::int32_t BigEndian32(const std::string& bytes, int offset) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(offset + i)]);
  }
  return static_cast<std::int32_t>(value);
}

// Why an existing, non-empty file is no archive, from its first bytes; empty when it may be one.
std::string ForeignFileReason(const fs::path& file, std::uintmax_t size) {
  // A non-empty file shorter than the 100-byte header is rejected without being read; an empty
  // file never reaches here because Open treats it as fresh.
  if (size < static_cast<std::uintmax_t>(kHeaderSize)) return "it is not an SQLite database";
  const std::optional<std::string> header = ReadDatabaseFileStart(file, kHeaderSize);
  if (!header) return "it cannot be read";
  // sizeof counts the terminating zero byte, so all 16 bytes of the magic are compared.
  if (std::memcmp(header->data(), kSqliteMagic, sizeof kSqliteMagic) != 0) {
    return "it is not an SQLite database";
  }
  if (BigEndian32(*header, kApplicationIdOffset) != kArchiveApplicationId) {
    return "it is an SQLite database of another program";
  }
  return std::string();
}

// One integer that a statement without parameters gives back in its first row.
std::optional<std::int64_t> QueryInteger(const SqliteConnection& db, const char* sql) {
  // std::nullopt when the statement cannot be prepared or yields no row; the caller then reports
  // db.LastError().
  SqliteStatement statement(db, sql);
  if (!statement.ok() || statement.Step() != SQLITE_ROW) return std::nullopt;
  return statement.Integer(0);
}

// Makes a new archive's tables, or checks that an existing database is one this build reads.
// Runs inside the caller's write transaction; an error message, or std::nullopt.
std::optional<std::string> PrepareSchema(const SqliteConnection& db, bool mayCreate) {
  const auto applicationId = QueryInteger(db, "PRAGMA application_id");
  const auto version = QueryInteger(db, "PRAGMA user_version");
  const auto objects = QueryInteger(db, "SELECT count(*) FROM sqlite_schema");
  if (!applicationId || !version || !objects) return db.LastError();
  if (*applicationId == 0 && *version == 0 && *objects == 0 && mayCreate) {
    const std::string create = std::string(kCreateSchema) +
                               "PRAGMA application_id = " + std::to_string(kArchiveApplicationId) +
                               ";\nPRAGMA user_version = " + std::to_string(kArchiveSchemaVersion) +
                               ";\n";
    return db.Execute(create.c_str());
  }
  // An all-zero database that was not opened as fresh also fails here, as does any database of
  // another program.
  if (*applicationId != kArchiveApplicationId) {
    return std::string("it is an SQLite database of another program");
  }
  if (*version > kArchiveSchemaVersion) {
    return "it was written by a newer quellora-dl (archive schema " + std::to_string(*version) +
           "; this one knows " + std::to_string(kArchiveSchemaVersion) + ")";
  }
  // Example: with kArchiveSchemaVersion 1, version 2 was reported above as a newer writer, and
  // version 0 is reported here as unknown.
  if (*version != kArchiveSchemaVersion) {
    return "its archive schema " + std::to_string(*version) + " is unknown";
  }
  // Both names must exist as tables; a matching id and version with either table dropped fails
  // with the message below.
  const auto tables = QueryInteger(db,
                                   "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                                   "name IN ('saved_tracks', 'partial_downloads')");
  if (!tables) return db.LastError();
  if (*tables != 2) return std::string("its tables are missing");
  return std::nullopt;
}

// Puts the archive in WAL mode; an error message, or std::nullopt. The switch upgrades the
// statement's read lock to a write lock, and SQLite does not wait on a busy database for such an
// upgrade: while another connection opens the same new archive the switch answers "database is
// locked" at once. So it is tried again until the busy timeout has passed.
std::optional<std::string> SwitchToWal(const SqliteConnection& db) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kArchiveBusyTimeoutMs);
  for (;;) {
    // The statement is prepared anew on each try, so a busy step leaves nothing to reset.
    SqliteStatement walMode(db, "PRAGMA journal_mode = WAL");
    if (!walMode.ok()) return db.LastError();
    const int step = walMode.Step();
    if (step == SQLITE_ROW) {
      if (walMode.Text(0) != "wal") return std::string("it cannot be switched to WAL mode");
      return std::nullopt;
    }
    // Errors other than busy end the loop at once; busy is tried again every 5 ms until
    // kArchiveBusyTimeoutMs has passed.
    if (step != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) {
      return db.LastError();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A stored relative path that stays inside the output folder: not empty, not absolute, no "..".
bool StaysInside(const fs::path& relative) {
  // Example: "a/b.mp3" passes; an absolute path, one with a root name, and "a/../b" fail. Parts
  // are checked one by one, so ".." is refused anywhere, even where it would cancel out.
  if (relative.empty() || relative.has_root_name() || relative.has_root_directory()) return false;
  for (const fs::path& part : relative) {
    if (part == "..") return false;
  }
  return true;
}

// The names match the CHECK on validator_kind; kNone is stored as the empty string.
const char* ValidatorKindName(ValidatorKind kind) {
  switch (kind) {
    case ValidatorKind::kEtag:
      return "etag";
    case ValidatorKind::kLastModified:
      return "last-modified";
    case ValidatorKind::kNone:
      break;
  }
  return "";
}

// Any name but the two known ones, the empty string included, reads back as kNone.
ValidatorKind ValidatorKindFromName(const std::string& name) {
  if (name == "etag") return ValidatorKind::kEtag;
  if (name == "last-modified") return ValidatorKind::kLastModified;
  return ValidatorKind::kNone;
}

std::int64_t NowUnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Binds the texts in order from parameter 1; false when one fails.
bool BindAll(SqliteStatement& statement, std::initializer_list<std::string_view> texts) {
  // SQLite numbers parameters from 1, matching the ?1, ?2 of the statements; binding stops at the
  // first failure.
  int index = 1;
  for (std::string_view text : texts) {
    if (!statement.Bind(index++, text)) return false;
  }
  return true;
}

// Binds a track's origin and id to select (?1, ?2) and steps to its one row; found says whether
// there is one. False when preparing, binding or stepping failed.
bool StepToTrackRow(SqliteStatement& select, const Text& origin, const Text& trackId, bool& found) {
  if (!select.ok() || !BindAll(select, {ToUtf8(origin), ToUtf8(trackId)})) return false;
  const int step = select.Step();
  // No row (SQLITE_DONE) is success with found false; any other step code is failure.
  found = step == SQLITE_ROW;
  return step == SQLITE_ROW || step == SQLITE_DONE;
}

}  // namespace

struct DownloadArchive::Connection {
  explicit Connection(SqliteConnection opened) : db(std::move(opened)) {}

  // Runs write (which returns an error message or nullopt) in one BEGIN IMMEDIATE transaction,
  // holding the lock; the message names file.
  template <typename Write>
  ArchiveStatus InWriteTransaction(const fs::path& file, Write write);

  // Every use of db holds it: one connection serves all the threads of a process.
  std::mutex mutex;
  // Opened with SQLITE_OPEN_NOMUTEX, so the mutex above is what keeps threads apart.
  SqliteConnection db;
};

template <typename Write>
ArchiveStatus DownloadArchive::Connection::InWriteTransaction(const fs::path& file, Write write) {
  ArchiveStatus status;
  const std::lock_guard lock(mutex);
  // BEGIN IMMEDIATE takes the write lock at the start, so waiting on another process happens here
  // under the busy timeout rather than part-way through the write.
  std::optional<std::string> error = db.Execute("BEGIN IMMEDIATE");
  if (!error) {
    error = write();
    if (!error) error = db.Execute("COMMIT");
    // Any error after BEGIN, in write or in COMMIT, rolls back; the rollback's own result is not
    // looked at, and the first error is the one reported.
    if (error) db.Execute("ROLLBACK");
  }
  if (error) status.error = "cannot write to the archive " + Quoted(file) + ": " + *error;
  return status;
}

ArchiveResult<std::unique_ptr<DownloadArchive>> DownloadArchive::Open(const fs::path& file) {
  ArchiveResult<std::unique_ptr<DownloadArchive>> result;
  // Every failure message names the file and says why it cannot be used; result.value stays empty.
  const auto fail = [&](const std::string& why) {
    result.error = "the archive " + Quoted(file) + " cannot be used: " + why;
    return std::move(result);
  };
  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  // A missing file is fresh; error is only looked at when the status is not not_found.
  bool fresh = status.type() == fs::file_type::not_found;
  if (!fresh) {
    if (error) return fail(error.message());
    if (!fs::is_regular_file(status)) return fail("it is not a regular file");
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) return fail(error.message());
    // A 0-byte file counts as fresh, like a missing one, and is made into a new archive.
    fresh = size == 0;
    // Checked before SQLite opens the file as a database, which could already write to it.
    if (!fresh) {
      const std::string reason = ForeignFileReason(file, size);
      if (!reason.empty()) return fail(reason);
    }
  }

  SqliteConnection db;
  // SQLITE_OPEN_CREATE only for a fresh archive, so a non-empty file that vanished after the
  // checks makes the open fail instead of being made anew.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (fresh ? SQLITE_OPEN_CREATE : 0);
  if (auto openError = db.Open(file, flags)) return fail(*openError);
  // Set before the first transaction, so BEGIN IMMEDIATE below waits for another process opening
  // the same archive.
  sqlite3_busy_timeout(db.get(), kArchiveBusyTimeoutMs);
  // The schema is made in the default rollback mode, so the file's own header carries the
  // application id before any other process can read it; WAL mode comes after.
  if (auto beginError = db.Execute("BEGIN IMMEDIATE")) return fail(*beginError);
  if (auto schemaError = PrepareSchema(db, fresh)) {
    db.Execute("ROLLBACK");
    return fail(*schemaError);
  }
  if (auto commitError = db.Execute("COMMIT")) {
    db.Execute("ROLLBACK");
    return fail(*commitError);
  }
  // WAL mode is kept in the database file, so later opens find it set; synchronous is a
  // per-connection setting and is set on every open.
  if (auto walError = SwitchToWal(db)) return fail(*walError);
  if (auto syncError = db.Execute("PRAGMA synchronous = NORMAL")) return fail(*syncError);
  // The constructor is private, so the object is made with new here rather than std::make_unique.
  result.value.reset(new DownloadArchive(file, std::make_unique<Connection>(std::move(db))));
  return result;
}

DownloadArchive::DownloadArchive(fs::path file, std::unique_ptr<Connection> connection)
    : file_(std::move(file)), connection_(std::move(connection)) {}

DownloadArchive::~DownloadArchive() = default;

ArchiveStatus DownloadArchive::RecordSaved(const SavedTrack& track) {
  const SqliteConnection& db = connection_->db;
  // A path that leaves the output folder is refused before any transaction starts.
  if (!StaysInside(track.relativePath)) {
    return {"cannot record " + Quoted(track.relativePath) + ": not inside the output folder"};
  }
  // savedAt 0 means now: a track recorded without a time gets the current Unix seconds.
  const std::int64_t savedAt = track.savedAt != 0 ? track.savedAt : NowUnixSeconds();
  return connection_->InWriteTransaction(file_, [&]() -> std::optional<std::string> {
    // The columns are listed in a different order from the table: the eight text values come first
    // so BindAll binds ?1 to ?8 in one call, and size and saved_at take ?9 and ?10.
    SqliteStatement insert(db,
                           "INSERT OR REPLACE INTO saved_tracks (origin, track_id, album_title, "
                           "title, relative_path, sha256, etag, last_modified, size, saved_at) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!insert.ok()) return db.LastError();
    const bool bound =
        BindAll(insert, {ToUtf8(track.origin), ToUtf8(track.trackId), ToUtf8(track.albumTitle),
                         ToUtf8(track.title), GenericPathToUtf8(track.relativePath), track.sha256,
                         track.etag, track.lastModified}) &&
        insert.Bind(9, static_cast<std::int64_t>(track.size)) && insert.Bind(10, savedAt);
    if (!bound || insert.Step() != SQLITE_DONE) return db.LastError();
    return std::nullopt;
  });
}

ArchiveResult<std::optional<SavedTrack>> DownloadArchive::FindSaved(const Text& origin,
                                                                    const Text& trackId,
                                                                    const fs::path& outputFolder) {
  const SqliteConnection& db = connection_->db;
  ArchiveResult<std::optional<SavedTrack>> result;
  SavedTrack track;
  {
    // The lock covers only the query; the file checks below touch the disk without holding up
    // other threads.
    const std::lock_guard lock(connection_->mutex);
    SqliteStatement select(db,
                           "SELECT album_title, title, relative_path, size, sha256, etag, "
                           "last_modified, saved_at FROM saved_tracks "
                           "WHERE origin = ?1 AND track_id = ?2");
    bool found = false;
    if (!StepToTrackRow(select, origin, trackId, found)) {
      result.error = "cannot read the archive " + Quoted(file_) + ": " + db.LastError();
      return result;
    }
    if (!found) return result;
    track.origin = origin;
    track.trackId = trackId;
    track.albumTitle = FromUtf8(select.Text(0));
    track.title = FromUtf8(select.Text(1));
    track.relativePath = PathFromUtf8(select.Text(2));
    track.size = static_cast<std::uint64_t>(select.Integer(3));
    track.sha256 = select.Text(4);
    track.etag = select.Text(5);
    track.lastModified = select.Text(6);
    track.savedAt = select.Integer(7);
  }
  // A row whose path escapes, whose file is gone or whose size differs gives no value and no
  // error, so the track is fetched again: a recorded 5000 bytes against 4096 on disk gives
  // std::nullopt.
  if (!StaysInside(track.relativePath)) return result;
  std::error_code error;
  const fs::path saved = outputFolder / track.relativePath;
  if (!fs::is_regular_file(saved, error)) return result;
  const std::uintmax_t size = fs::file_size(saved, error);
  // error is also set when the file vanished between the two calls.
  if (error || size != track.size) return result;
  result.value = std::move(track);
  return result;
}

ArchiveStatus DownloadArchive::RecordPartial(const PartialDownload& partial) {
  const SqliteConnection& db = connection_->db;
  if (!StaysInside(partial.relativePath)) {
    return {"cannot record " + Quoted(partial.relativePath) + ": not inside the output folder"};
  }
  return connection_->InWriteTransaction(file_, [&]() -> std::optional<std::string> {
    SqliteStatement insert(db,
                           "INSERT OR REPLACE INTO partial_downloads (origin, track_id, "
                           "relative_path, audio_address, validator_kind, validator, length) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!insert.ok()) return db.LastError();
    // length is bound as a signed 64-bit value, so -1 for unknown is stored as it is.
    const bool bound =
        BindAll(insert, {ToUtf8(partial.origin), ToUtf8(partial.trackId),
                         GenericPathToUtf8(partial.relativePath), ToUtf8(partial.audioAddress),
                         ValidatorKindName(partial.validatorKind), partial.validator}) &&
        insert.Bind(7, partial.length);
    if (!bound || insert.Step() != SQLITE_DONE) return db.LastError();
    return std::nullopt;
  });
}

ArchiveResult<std::optional<PartialDownload>> DownloadArchive::FindPartial(const Text& origin,
                                                                           const Text& trackId) {
  const SqliteConnection& db = connection_->db;
  ArchiveResult<std::optional<PartialDownload>> result;
  // Here the lock is held for the whole call, since nothing outside the database is checked.
  const std::lock_guard lock(connection_->mutex);
  SqliteStatement select(db,
                         "SELECT relative_path, audio_address, validator_kind, validator, length "
                         "FROM partial_downloads WHERE origin = ?1 AND track_id = ?2");
  bool found = false;
  if (!StepToTrackRow(select, origin, trackId, found)) {
    result.error = "cannot read the archive " + Quoted(file_) + ": " + db.LastError();
    return result;
  }
  if (!found) return result;
  PartialDownload partial;
  partial.origin = origin;
  partial.trackId = trackId;
  partial.relativePath = PathFromUtf8(select.Text(0));
  partial.audioAddress = FromUtf8(select.Text(1));
  partial.validatorKind = ValidatorKindFromName(select.Text(2));
  partial.validator = select.Text(3);
  partial.length = select.Integer(4);
  // A row whose path escapes the output folder is treated as absent: no value and no error.
  if (StaysInside(partial.relativePath)) result.value = std::move(partial);
  return result;
}

ArchiveStatus DownloadArchive::RemovePartial(const Text& origin, const Text& trackId) {
  const SqliteConnection& db = connection_->db;
  // Deleting a missing row still steps to SQLITE_DONE, so forgetting nothing succeeds.
  return connection_->InWriteTransaction(file_, [&]() -> std::optional<std::string> {
    SqliteStatement remove(db, "DELETE FROM partial_downloads WHERE origin = ?1 AND track_id = ?2");
    if (!remove.ok() || !BindAll(remove, {ToUtf8(origin), ToUtf8(trackId)}) ||
        remove.Step() != SQLITE_DONE) {
      return db.LastError();
    }
    return std::nullopt;
  });
}

ArchiveResult<bool> DownloadArchive::PartialFileRecorded(const fs::path& relativePath) {
  const SqliteConnection& db = connection_->db;
  ArchiveResult<bool> result;
  const std::lock_guard lock(connection_->mutex);
  SqliteStatement select(db, "SELECT 1 FROM partial_downloads WHERE relative_path = ?1 LIMIT 1");
  // The path is bound in the same GenericPathToUtf8 form that RecordPartial stores, so both sides
  // compare alike.
  const int step = select.ok() && BindAll(select, {GenericPathToUtf8(relativePath)}) ? select.Step()
                                                                                     : SQLITE_ERROR;
  if (step != SQLITE_ROW && step != SQLITE_DONE) {
    result.error = "cannot read the archive " + Quoted(file_) + ": " + db.LastError();
    return result;
  }
  result.value = step == SQLITE_ROW;
  return result;
}

ArchiveResult<SavedTrack> DescribeSavedFile(const fs::path& outputFolder, const fs::path& file) {
  ArchiveResult<SavedTrack> result;
  // Both paths are normalised first, so "out/./a/b.mp3" against "out" gives "a/b.mp3"; a file
  // outside gives a path starting with "..", and one on another root gives an empty path, both
  // refused by StaysInside.
  const fs::path relative =
      file.lexically_normal().lexically_relative(outputFolder.lexically_normal());
  // "." is refused separately because the file would be the output folder itself.
  if (!StaysInside(relative) || relative == ".") {
    result.error = Quoted(file) + " does not lie inside the output folder " + Quoted(outputFolder);
    return result;
  }
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  std::optional<std::string> sha256;
  // The file is hashed only when its size could be read; the message adds the system's text only
  // for a size error, since FileSha256Hex gives no reason.
  if (!error) sha256 = FileSha256Hex(file);
  if (error || !sha256) {
    result.error = "cannot read " + Quoted(file) + (error ? ": " + error.message() : "");
    return result;
  }
  result.value.relativePath = relative;
  result.value.size = static_cast<std::uint64_t>(size);
  result.value.sha256 = std::move(*sha256);
  return result;
}

}  // namespace quellora
