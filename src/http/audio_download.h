// The resumable download on a handle the caller lends: the form AudioClient runs.
#pragma once

#include <filesystem>

#include "curl_handle.h"
#include "http/download.h"
#include "http/transfer_policy.h"

namespace quellora {

/// HttpDownloadResumable on the caller's handle (one caller at a time; its connection is not
/// reused) and under the caller's limits instead of this thread's handle and the policy in force;
/// progress, when given, is told how the file grows.
DownloadResult HttpDownloadResumable(CurlEasy& handle, const TransferPolicy& policy,
                                     const Text& address, const std::filesystem::path& file,
                                     ResumePoint& resume, const DownloadProgress& progress = {});

}  // namespace quellora
