// The audio face of the transfer core: the GET (HTTP/1.0 on a fresh connection, or HTTP/1.1 on a
// kept one, as the transfer policy says) that every form of http/download.h
// runs, and the resumable download on a handle the caller lends (the form AudioClient runs).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "curl_handle.h"
#include "http/answer_head.h"
#include "http/download.h"
#include "http/transfer_policy.h"
#include "transfer.h"

namespace quellora {

/// This thread's handle, made on first use and kept until the thread ends: threads download
/// side by side without sharing a handle, and no call waits for another thread's transfer.
CurlEasy& RootHandle();

/// The failure of a file download whose address or file name is missing ("no file name",
/// "empty address"); empty when both are given.
Text MissingArgument(const Text& address, const std::filesystem::path& file);

/// What a GET takes for its answer: any body (the in-memory forms), or audio only (the file
/// forms: a 2xx answer that names a document fails as not audio, one without a body as empty).
enum class Expected { kAnyBody, kAudio };

/// One GET of address on root (reset first: only its connection and DNS caches stay); the body
/// goes to sink decoded (a coded body that comes although none was asked for), at most limit
/// bytes of it. extraHeaders follow the fixed request lines; head, when given, receives the final
/// answer's head.
Outcome RunGet(CurlEasy& root, const Text& address, TransferSink& sink, std::int64_t limit,
               const TransferPolicy& policy, Expected expected,
               const std::vector<std::string>& extraHeaders = {}, AnswerHead* head = nullptr);

/// HttpDownloadResumable on the caller's handle (one caller at a time; its connection is not
/// reused) and under the caller's limits instead of this thread's handle and the policy in force;
/// progress, when given, is told how the file grows.
Outcome HttpDownloadResumable(CurlEasy& handle, const TransferPolicy& policy, const Text& address,
                              const std::filesystem::path& file, ResumePoint& resume,
                              const DownloadProgress& progress = {});

}  // namespace quellora
