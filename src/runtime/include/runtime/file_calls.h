// The few file-system calls whose form differs between POSIX and Windows, behind one seam:
// file_calls_posix.cpp (open(2), rename(2) ...) and file_calls_windows.cpp (wide paths through
// CreateFileW, MoveFileExW ...). Everything else goes through std::filesystem.
//
// Descriptors are C runtime descriptors on both sides (FileDescriptor owns them). On Windows a
// file is opened in binary mode, never inherited, and shared for reading, writing and deleting,
// so a file held open by its lock can still be renamed or removed, as on POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace quellora {

/// Opens file with the open(2) flags of <fcntl.h> (O_WRONLY, O_CREAT, O_EXCL, O_TRUNC, O_APPEND
/// ...), never inherited by child processes; mode 0666 less the umask when created. -1 with
/// errno set (EEXIST, ENOENT, EACCES ...) when it fails.
int OpenFile(const std::filesystem::path& file, int flags) noexcept;
/// Cuts (or extends) the open file to length bytes and puts its write position there; a file
/// already that long is left as it is. False with errno set.
bool TruncateAt(int fd, std::int64_t length) noexcept;
/// Gives from the name to, replacing a file of that name; false with errno set.
bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) noexcept;
/// Removes the file; false with errno set.
bool RemoveFile(const std::filesystem::path& file) noexcept;
/// Flushes the open file's data to its storage; false with errno set.
bool SyncFileData(int fd) noexcept;
/// This process's id (part of the names of hidden pending files).
long CurrentProcessId() noexcept;

}  // namespace quellora
