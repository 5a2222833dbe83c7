// The Windows side of runtime/file_calls.h: wide paths, handles shared for deleting (so a file
// held open can be renamed or removed, as on POSIX), C runtime descriptors over them.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "runtime/file_calls.h"
#include "windows_error.h"

namespace quellora {

int OpenFile(const std::filesystem::path& file, int flags) noexcept {
  // The access bits are compared as a value, not tested as flags, because O_RDONLY is 0 in the C
  // runtime.
  const int access = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  DWORD desired = access == O_RDONLY   ? GENERIC_READ
                  : access == O_WRONLY ? GENERIC_WRITE
                                       : GENERIC_READ | GENERIC_WRITE;
  // With O_APPEND, append access replaces plain write access, so every write lands at the file's
  // end.
  if ((flags & O_APPEND) != 0) desired = (desired & ~GENERIC_WRITE) | FILE_APPEND_DATA;
  DWORD disposition = OPEN_EXISTING;
  if ((flags & O_CREAT) != 0) {
    // With O_CREAT: O_EXCL fails on an existing file, O_TRUNC empties or creates it, and neither
    // opens or creates it.
    disposition = (flags & O_EXCL) != 0    ? CREATE_NEW
                  : (flags & O_TRUNC) != 0 ? CREATE_ALWAYS
                                           : OPEN_ALWAYS;
  } else if ((flags & O_TRUNC) != 0) {
    disposition = TRUNCATE_EXISTING;
  }
  // Other handles may read, write, rename or delete the file while it is open here.
  HANDLE handle =
      ::CreateFileW(file.c_str(), desired, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoFromWindowsError(::GetLastError());
    return -1;
  }
  // The descriptor takes ownership of the handle, in binary mode, with only the access and append
  // flags.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                   (flags & (O_APPEND | O_RDONLY | O_WRONLY | O_RDWR)) | O_BINARY);
  // No descriptor owns the handle now, so it is closed here, and -1 comes back with EMFILE.
  if (fd < 0) {
    ::CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

bool TruncateAt(int fd, std::int64_t length) noexcept {
  // The position moves to the new end after the size changes.
  return ::_chsize_s(fd, length) == 0 && ::_lseeki64(fd, length, SEEK_SET) == length;
}

bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  errno = ErrnoFromWindowsError(::GetLastError());
  return false;
}

bool RemoveFile(const std::filesystem::path& file) noexcept {
  if (::DeleteFileW(file.c_str())) return true;
  errno = ErrnoFromWindowsError(::GetLastError());
  return false;
}

bool SyncFileData(int fd) noexcept {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  // An invalid descriptor and a failed flush both report EIO.
  if (handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle)) return true;
  errno = EIO;
  return false;
}

long CurrentProcessId() noexcept {
  return static_cast<long>(::GetCurrentProcessId());
}

}  // namespace quellora
