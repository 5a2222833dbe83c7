// The Windows side of runtime/file_lock.h: LockFileEx on a handle of the lock's own. The lock
// covers one byte far past any data (Windows locks are mandatory for the locked bytes, so the
// file's own content stays writable through other handles), and the handle is shared for
// deleting, so the file can be renamed or removed while locked, as with flock(2).
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "file_lock_platform.h"
#include "windows_error.h"

namespace quellora {
namespace {

// The locked byte: the last offset a file could have, never written by the program.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFEu;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFFu;

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// The volume and file index of an open file; false when Windows cannot tell.
bool Identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info) != 0;
}

}  // namespace

bool StillNamed(int fd, const std::filesystem::path& path) {
  FILE_STANDARD_INFO standard{};
  if (::GetFileInformationByHandleEx(HandleOf(fd), FileStandardInfo, &standard, sizeof standard) &&
      standard.DeletePending) {
    return false;
  }
  HANDLE named =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION opened{};
  BY_HANDLE_FILE_INFORMATION current{};
  const bool same = Identity(HandleOf(fd), opened) && Identity(named, current) &&
                    opened.dwVolumeSerialNumber == current.dwVolumeSerialNumber &&
                    opened.nFileIndexHigh == current.nFileIndexHigh &&
                    opened.nFileIndexLow == current.nFileIndexLow;
  ::CloseHandle(named);
  return same;
}

bool LockWithoutWaiting(int fd) {
  OVERLAPPED where{};
  where.Offset = kLockOffsetLow;
  where.OffsetHigh = kLockOffsetHigh;
  if (::LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &where)) {
    return true;
  }
  const DWORD error = ::GetLastError();
  errno = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EWOULDBLOCK
                                                                     : ErrnoFromWindowsError(error);
  return false;
}

}  // namespace quellora
