// The short reason of a failed file operation, for a failed track's line ("    失败：" + reason).
#pragma once

#include <string>
#include <string_view>

namespace quellora {

/// "no space left on device" (ENOSPC), "disk quota exceeded" (EDQUOT), "permission denied"
/// (EACCES, EPERM), "read-only file system" (EROFS), "file too large" (EFBIG); otherwise for
/// any other error number (0 included).
std::string FileErrorReason(int error, std::string_view otherwise);

}  // namespace quellora
