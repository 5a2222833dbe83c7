// Move-only owners of SQLite's handle kinds: a database connection and a prepared statement,
// plus a read of a database file's first bytes through SQLite's own file layer.
//
// The owners close what they hold in their destructors (noexcept). Neither locks: a connection
// and its statements are used by one thread at a time, which the caller arranges.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quellora {

/// Owns a sqlite3 connection.
class SqliteConnection {
 public:
  SqliteConnection() noexcept = default;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;
  SqliteConnection(SqliteConnection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  SqliteConnection& operator=(SqliteConnection&& other) noexcept {
    if (this != &other) {
      Close();
      db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
  }
  ~SqliteConnection() { Close(); }

  /// Opens file with the sqlite3_open_v2 flags; on failure returns SQLite's message and leaves
  /// nothing open.
  std::optional<std::string> Open(const std::filesystem::path& file, int flags);

  /// Runs statements that return no rows; SQLite's message on failure.
  std::optional<std::string> Execute(const char* sql) const;

  /// SQLite's message for the last failure on this connection.
  std::string LastError() const;

  sqlite3* get() const noexcept { return db_; }
  explicit operator bool() const noexcept { return db_ != nullptr; }

 private:
  void Close() noexcept {
    // Statements are finalised by their owners first; sqlite3_close_v2 waits for any left.
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  sqlite3* db_ = nullptr;
};

/// Owns a prepared statement of one connection; must not outlive it.
class SqliteStatement {
 public:
  /// Prepares sql on db; check ok(), else db's LastError() says why.
  SqliteStatement(const SqliteConnection& db, std::string_view sql) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  SqliteStatement(SqliteStatement&& other) noexcept
      : statement_(std::exchange(other.statement_, nullptr)) {}
  SqliteStatement& operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
      sqlite3_finalize(statement_);
      statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
  }
  ~SqliteStatement() { sqlite3_finalize(statement_); }

  bool ok() const noexcept { return statement_ != nullptr; }

  /// Binds the parameter at index (from 1); the text is copied. False on failure.
  bool Bind(int index, std::string_view text) noexcept;
  bool Bind(int index, std::int64_t number) noexcept;

  /// One step: SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() noexcept { return statement_ == nullptr ? SQLITE_MISUSE : sqlite3_step(statement_); }

  /// The column (from 0) of the current row; the empty text for NULL.
  std::string Text(int column) const;
  std::int64_t Integer(int column) const noexcept;

 private:
  sqlite3_stmt* statement_ = nullptr;
};

/// Reads the first count bytes of a database file through SQLite's default file layer, without
/// opening it as a database, so nothing is written. Going through SQLite matters when the same
/// process holds the file open as a database: closing a plain descriptor of it would drop that
/// connection's POSIX locks, while SQLite's layer keeps such a descriptor until they end.
/// std::nullopt when the file cannot be opened or is shorter than count bytes.
std::optional<std::string> ReadDatabaseFileStart(const std::filesystem::path& file, int count);

}  // namespace quellora
