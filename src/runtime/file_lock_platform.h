// The platform side of runtime/file_lock.h: the lock call itself and the check that a name
// still leads to an open file (file_lock_posix.cpp: flock(2) and stat(2); file_lock_windows.cpp:
// LockFileEx and the file index).
#pragma once

#include <filesystem>

namespace quellora {

/// Takes the exclusive lock of the file open on fd without waiting; false with errno EWOULDBLOCK
/// when another holder has it, else with the error's errno.
bool LockWithoutWaiting(int fd);

/// Whether path still names the file open on fd (not removed, renamed away or replaced).
bool StillNamed(int fd, const std::filesystem::path& path);

}  // namespace quellora
