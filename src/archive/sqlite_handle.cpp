#include "sqlite_handle.h"

#include <cstddef>
#include <limits>
#include <vector>

#include "runtime/path_text.h"

namespace quellora {
namespace {

// Owns a file opened through a VFS: sqlite3_file is a block of the VFS's own size.
class VfsFile {
 public:
  // Zeroed, so pMethods is null until xOpen sets it; max_align_t keeps the block aligned.
  explicit VfsFile(const sqlite3_vfs& vfs)
      : storage_((static_cast<std::size_t>(vfs.szOsFile) + sizeof(std::max_align_t) - 1) /
                 sizeof(std::max_align_t)) {}
  VfsFile(const VfsFile&) = delete;
  VfsFile& operator=(const VfsFile&) = delete;
  ~VfsFile() {
    // xClose may be called even after a failed xOpen when it set pMethods.
    if (get()->pMethods != nullptr) get()->pMethods->xClose(get());
  }

  sqlite3_file* get() noexcept { return reinterpret_cast<sqlite3_file*>(storage_.data()); }

 private:
  std::vector<std::max_align_t> storage_;
};

// SQLite's text form of a file name: with the empty URI parameter list a database name has.
class DatabaseFileName {
 public:
  explicit DatabaseFileName(const std::filesystem::path& file)
      : name_(sqlite3_create_filename(PathToUtf8(file).c_str(), "", "", 0, nullptr)) {}
  DatabaseFileName(const DatabaseFileName&) = delete;
  DatabaseFileName& operator=(const DatabaseFileName&) = delete;
  ~DatabaseFileName() { sqlite3_free_filename(name_); }

  sqlite3_filename get() const noexcept { return name_; }

 private:
  sqlite3_filename name_;
};

}  // namespace

std::optional<std::string> SqliteConnection::Open(const std::filesystem::path& file, int flags) {
  Close();
  const int code = sqlite3_open_v2(PathToUtf8(file).c_str(), &db_, flags, nullptr);
  if (code == SQLITE_OK) return std::nullopt;
  std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  Close();
  return message;
}

std::optional<std::string> SqliteConnection::Execute(const char* sql) const {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return std::nullopt;
  return LastError();
}

std::string SqliteConnection::LastError() const {
  return db_ != nullptr ? sqlite3_errmsg(db_) : "no database open";
}

SqliteStatement::SqliteStatement(const SqliteConnection& db, std::string_view sql) noexcept {
  if (!db || sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return;
  sqlite3_prepare_v2(db.get(), sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
}

bool SqliteStatement::Bind(int index, std::string_view text) noexcept {
  return statement_ != nullptr && sqlite3_bind_text64(statement_, index, text.data(), text.size(),
                                                      SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

bool SqliteStatement::Bind(int index, std::int64_t number) noexcept {
  return statement_ != nullptr &&
         sqlite3_bind_int64(statement_, index, static_cast<sqlite3_int64>(number)) == SQLITE_OK;
}

std::string SqliteStatement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_, column);
  if (text == nullptr) return std::string();
  const int length = sqlite3_column_bytes(statement_, column);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

std::int64_t SqliteStatement::Integer(int column) const noexcept {
  return static_cast<std::int64_t>(sqlite3_column_int64(statement_, column));
}

std::optional<std::string> ReadDatabaseFileStart(const std::filesystem::path& file, int count) {
  if (sqlite3_initialize() != SQLITE_OK || count < 0) return std::nullopt;
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  if (vfs == nullptr) return std::nullopt;
  const DatabaseFileName name(file);
  if (name.get() == nullptr) return std::nullopt;
  VfsFile handle(*vfs);
  int openedAs = 0;
  if (vfs->xOpen(vfs, name.get(), handle.get(), SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB,
                 &openedAs) != SQLITE_OK) {
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(count), '\0');
  // A short read fills the rest with zeros and says so: such a file is too short.
  if (handle.get()->pMethods->xRead(handle.get(), bytes.data(), count, 0) != SQLITE_OK) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace quellora
