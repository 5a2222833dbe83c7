#include "runtime/file_error.h"

#include <cerrno>

namespace quellora {

std::string FileErrorReason(int error, std::string_view otherwise) {
  switch (error) {
    case ENOSPC:
      return "no space left on device";
#ifdef EDQUOT  // Windows has no errno for quotas: a full quota reads as a full disk there
    case EDQUOT:
      return "disk quota exceeded";
#endif
    case EACCES:
    case EPERM:
      return "permission denied";
    case EROFS:
      return "read-only file system";
    case EFBIG:
      return "file too large";
    default:
      return std::string(otherwise);
  }
}

}  // namespace quellora
