#include "http/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio_download.h"
#include "curl_failure.h"
#include "curl_handle.h"
#include "http/address.h"
#include "http/answer_head.h"
#include "http/body_limit.h"
#include "http/stall_detector.h"
#include "http/transfer_policy.h"
#include "runtime/ascii.h"
#include "runtime/atomic_file.h"
#include "runtime/codepage.h"
#include "runtime/interrupt.h"
#include "runtime/percent_encoding.h"

namespace quellora {
namespace {

constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr long kMaxRedirects = 10;

// One handle per thread, made on first use and kept until the thread ends: threads download
// side by side without sharing a handle, and no call waits for another thread's transfer.
CurlEasy& RootHandle() {
  thread_local CurlEasy handle;
  return handle;
}

// The address as it goes on the wire: fragment dropped, UTF-8, unsafe bytes percent-encoded.
// Bytes that are already valid in a URL ("%" included) are sent as they are.
std::optional<std::string> WireAddress(const Text& address) {
  const std::string utf8 = ToUtf8(address.substr(0, address.find('#')));
  if (!HasHttpScheme(utf8)) return std::nullopt;
  return PercentEncode(utf8, UnsafeUrlBytes());
}

using BodySink = std::function<bool(const char* data, std::size_t size)>;

// What a caller adds to the plain GET: request header lines, and a head that the answer's header
// lines are fed to (the sink may read it: the final answer's head is complete before its body).
struct TransferExtras {
  std::vector<std::string> headers;
  AnswerHead* head = nullptr;
  /// Told the body bytes received so far and the announced total (-1 when unknown).
  const DownloadProgress* progress = nullptr;
};

// What the callbacks of one transfer share.
struct TransferState {
  TransferState(const BodySink& bodySink, std::int64_t limit, const TransferPolicy& policy,
                AnswerHead& answerHead)
      : sink(&bodySink),
        head(&answerHead),
        bodyLimit(limit, true, true),
        stall(policy.minimumRate, policy.rateWindow) {}

  const BodySink* sink;
  AnswerHead* head;
  const DownloadProgress* progress = nullptr;
  BodyLimit bodyLimit;
  StallDetector stall;
  std::int64_t received = 0;
  bool sinkFailed = false;
  bool stalled = false;
  bool interrupted = false;
};

std::size_t WriteHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const std::size_t length = size * count;
  state->head->OnHeaderLine(std::string_view(data, length));
  // A head announcing too large a body ends the transfer before the body is read.
  return state->bodyLimit.OnHeaderLine(std::string_view(data, length)) ? length : 0;
}

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const std::size_t length = size * count;
  if (!state->bodyLimit.OnBody(length)) return 0;  // libcurl stops with CURLE_WRITE_ERROR
  if (!(*state->sink)(data, length)) {
    state->sinkFailed = true;
    return 0;
  }
  state->received += static_cast<std::int64_t>(length);
  return length;
}

// Called by libcurl many times a second while data flows, about once a second while it does
// not: ends the transfer on an interrupt or when it trickles.
int OnProgress(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
  auto* state = static_cast<TransferState*>(user);
  if (state->progress != nullptr && *state->progress) {
    (*state->progress)(state->received, total > 0 ? static_cast<std::int64_t>(total) : -1);
  }
  if (Interrupted()) {
    state->interrupted = true;
    return 1;  // libcurl stops with CURLE_ABORTED_BY_CALLBACK
  }
  if (state->stall.Stalled(state->received)) {
    state->stalled = true;
    return 1;
  }
  return 0;
}

Text Describe(CURLcode code, const char* detail) {
  std::string reason = detail[0] != '\0' ? detail : curl_easy_strerror(code);
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return "cannot connect: " + reason;
    case CURLE_OPERATION_TIMEDOUT:
      return "timed out: " + reason;
    default:
      return reason;
  }
}

bool IsSuccess(long status) {
  return status >= 200 && status <= 299;
}

// One GET on this thread's handle; the body goes to sink, at most limit bytes of it.
DownloadResult Transfer(CurlEasy& root, const Text& address, const BodySink& sink,
                        std::int64_t limit, const TransferPolicy& policy,
                        const TransferExtras& extras = {}) {
  DownloadResult result;
  result.failureKind = FailureKind::kOther;
  if (address.empty()) {
    result.failure = "empty address";
    return result;
  }
  const std::optional<std::string> wire = WireAddress(address);
  if (!wire) {
    result.failure = "not an http or https address";
    return result;
  }
  if (Interrupted()) {
    result.interrupted = true;
    result.failure = "interrupted";
    result.failureKind = FailureKind::kInterrupted;
    return result;
  }
  if (!root) {
    result.failure = "cannot start the download layer";
    return result;
  }
  CURL* curl = root.get();
  curl_easy_reset(curl);  // leaves connection and DNS caches, drops every option

  CurlHeaderList headers;
  bool listed = headers.Append("Accept: */*") && headers.Append("Pragma: no-cache");
  for (const std::string& line : extras.headers) listed = listed && headers.Append(line.c_str());
  if (!listed) {
    result.failure = "out of memory";
    return result;
  }
  char error[CURL_ERROR_SIZE] = {};
  AnswerHead ownHead;
  TransferState state(sink, limit, policy, extras.head != nullptr ? *extras.head : ownHead);
  state.progress = extras.progress;

  curl_easy_setopt(curl, CURLOPT_URL, wire->c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(policy.connectTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &WriteHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);

  const CURLcode code = curl_easy_perform(curl);

  long status = 0;
  curl_off_t length = -1;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // Nothing of this call may point into our stack once we return.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);

  result.status = status;
  result.received = state.received;
  result.contentLength = length;
  result.whole = code == CURLE_OK && (length < 0 || length == state.received);
  result.interrupted = state.interrupted;

  result.retryAfter = state.head->retryAfter;
  result.etag = state.head->etag;
  result.lastModified = state.head->lastModified;

  char cut[96];
  std::snprintf(cut, sizeof cut, "body cut short (%lld of %lld bytes)",
                static_cast<long long>(state.received), static_cast<long long>(length));
  // The first of these that holds is the failure; an answer's status comes before what its
  // body did, since the body of an error answer is not what was asked for.
  const auto fail = [&result](FailureKind kind, Text reason) {
    result.failureKind = kind;
    result.failure = std::move(reason);
  };
  if (state.interrupted) {
    fail(FailureKind::kInterrupted, "interrupted");
  } else if (status != 0 && !IsSuccess(status)) {
    fail(FailureKind::kHttpStatus, "HTTP " + std::to_string(status));
  } else if (state.sinkFailed) {
    fail(FailureKind::kFileSystem, "cannot write file");
  } else if (state.bodyLimit.Exceeded()) {
    fail(FailureKind::kTooLarge, TooLargeReason(limit));
  } else if (state.stalled) {
    fail(FailureKind::kStalled, StalledReason(policy));
  } else if (code == CURLE_PARTIAL_FILE) {
    fail(FailureKind::kCutShort, cut);
  } else if (code != CURLE_OK) {
    fail(CurlFailureKind(code).value_or(FailureKind::kOther), Describe(code, error));
  } else if (!result.whole) {
    fail(FailureKind::kCutShort, cut);
  }
  result.ok = result.failure.empty();
  return result;
}

}  // namespace

Bytes HttpReadFile(const Text& address) {
  Bytes body;
  HttpReadFileChecked(address, body);
  return body;
}

namespace {

// The failure of a file download whose address or file name is missing; empty when both are
// given.
Text MissingArgument(const Text& address, const std::filesystem::path& file) {
  if (file.empty()) return "no file name";
  if (address.empty()) return "empty address";
  return Text();
}

}  // namespace

DownloadResult HttpReadFileChecked(const Text& address, Bytes& body) {
  body.clear();
  const BodySink sink = [&body](const char* data, std::size_t size) {
    body.insert(body.end(), data, data + size);
    return true;
  };
  const TransferPolicy policy = GetTransferPolicy();
  return Transfer(RootHandle(), address, sink, policy.memoryLimit, policy);
}

DownloadResult HttpDownloadFile(const Text& address, const Text& fileName) {
  if (fileName.empty()) return HttpDownloadFile(address, std::filesystem::path());
  return HttpDownloadFile(address, std::filesystem::path(ToUtf8(fileName)));
}

DownloadResult HttpDownloadFile(const Text& address, const char* fileName) {
  return HttpDownloadFile(address, Text(fileName != nullptr ? fileName : ""));
}

DownloadResult HttpDownloadFile(const Text& address, const std::filesystem::path& file) {
  DownloadResult result;
  result.failure = MissingArgument(address, file);
  if (!result.failure.empty()) return result;
  AtomicFileWriter writer(file);
  if (!writer.IsOpen()) {
    result.failure = "cannot create file";
    return result;
  }
  const BodySink sink = [&writer](const char* data, std::size_t size) {
    return writer.Write(data, size);
  };
  const TransferPolicy policy = GetTransferPolicy();
  result = Transfer(RootHandle(), address, sink, policy.fileLimit, policy);
  if (result.ok && !writer.Commit()) {
    result.ok = false;
    result.failure = "cannot write file";
  }
  return result;
}

namespace {

// How the answer to a resumed request is written: after the bytes in place, from the start, or
// not at all.
enum class Placement { kUndecided, kAppend, kFromStart, kRangeMismatch, kNotWritten };

// Decides where the final answer's body goes, once its head is complete. A 206 is appended only
// when it continues the very version whose first resume.length bytes are in place: it starts at
// that length, its total is that version's, and a validator it names is that version's.
Placement PlaceAnswer(const AnswerHead& head, const ResumePoint& resume) {
  if (head.status < 200 || head.status > 299) return Placement::kNotWritten;
  if (head.status != 206) return Placement::kFromStart;
  if (resume.length <= 0) return Placement::kRangeMismatch;
  const std::optional<ContentRange> range = ParseContentRange(head.contentRange);
  if (!range || range->first != resume.length) return Placement::kRangeMismatch;
  if (resume.total >= 0 && range->total >= 0 && range->total != resume.total) {
    return Placement::kRangeMismatch;
  }
  const std::string validator = head.Validator();
  if (!resume.validator.empty() && !validator.empty() && validator != resume.validator) {
    return Placement::kRangeMismatch;
  }
  return Placement::kAppend;
}

}  // namespace

DownloadResult HttpDownloadResumable(const Text& address, const std::filesystem::path& file,
                                     ResumePoint& resume) {
  return HttpDownloadResumable(RootHandle(), GetTransferPolicy(), address, file, resume);
}

DownloadResult HttpDownloadResumable(CurlEasy& handle, const TransferPolicy& policy,
                                     const Text& address, const std::filesystem::path& file,
                                     ResumePoint& resume, const DownloadProgress& progress) {
  DownloadResult result;
  result.failure = MissingArgument(address, file);
  if (!result.failure.empty()) return result;
  FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd) {
    result.failure = "cannot create file";
    result.failureKind = FailureKind::kFileSystem;
    return result;
  }
  // Bytes in place are worth asking the rest of only when the answer can be told to be the same
  // version: by a validator, or at least by the whole length.
  if (resume.validator.empty() && resume.total < 0) resume = ResumePoint();
  TransferExtras extras;
  if (resume.length > 0) {
    extras.headers.push_back("Range: bytes=" + std::to_string(resume.length) + "-");
    if (!resume.validator.empty()) extras.headers.push_back("If-Range: " + resume.validator);
  }
  AnswerHead head;
  extras.head = &head;
  Placement placement = Placement::kUndecided;
  // The file's bytes: those in place before this answer plus what it brought.
  const std::int64_t before = resume.length;
  const DownloadProgress fileProgress = [&](std::int64_t received, std::int64_t total) {
    // The body of an answer that is not the file is not its progress.
    if (placement == Placement::kNotWritten || placement == Placement::kRangeMismatch) return;
    const std::int64_t offset = placement == Placement::kAppend ? before : 0;
    progress(offset + received, total < 0 ? -1 : offset + total);
  };
  if (progress) extras.progress = &fileProgress;
  const auto place = [&] {
    if (placement != Placement::kUndecided) return placement != Placement::kRangeMismatch;
    placement = PlaceAnswer(head, resume);
    if (placement == Placement::kAppend) {
      return ::ftruncate(fd.get(), resume.length) == 0 &&
             ::lseek(fd.get(), resume.length, SEEK_SET) == resume.length;
    }
    if (placement == Placement::kFromStart) {
      return ::ftruncate(fd.get(), 0) == 0 && ::lseek(fd.get(), 0, SEEK_SET) == 0;
    }
    return placement != Placement::kRangeMismatch;
  };
  const BodySink sink = [&](const char* data, std::size_t size) {
    if (!place()) return false;
    // The body of an error answer is not the file: it is read and dropped.
    if (placement == Placement::kNotWritten) return true;
    return WriteAll(fd.get(), data, size);
  };
  result = Transfer(handle, address, sink, policy.fileLimit, policy, extras);
  // An answer without a body (an empty file) is placed now.
  const bool placed = place();
  if (!fd.Close() && result.ok) {
    result.ok = false;
    result.failure = "cannot write file";
    result.failureKind = FailureKind::kFileSystem;
  }
  if (placement == Placement::kRangeMismatch || (!placed && result.ok)) {
    // Not the rest of the version in place: the next try starts over.
    resume = ResumePoint();
    std::error_code ignored;
    std::filesystem::resize_file(file, 0, ignored);
    result.ok = false;
    result.failure = "range answer does not continue the file";
    result.failureKind = FailureKind::kCutShort;
    return result;
  }
  if (placement == Placement::kAppend || placement == Placement::kFromStart) {
    const std::optional<ContentRange> range = ParseContentRange(head.contentRange);
    const std::int64_t start = placement == Placement::kAppend ? resume.length : 0;
    const std::string validator = head.Validator();
    resume.length = start + result.received;
    if (placement == Placement::kFromStart || !validator.empty()) resume.validator = validator;
    if (placement == Placement::kFromStart) {
      resume.total = result.contentLength;
    } else if (range && range->total >= 0) {
      resume.total = range->total;
    }
    // A 206 can be whole for itself and still leave the file short of its total.
    if (result.ok && resume.total >= 0 && resume.length != resume.total) {
      result.ok = false;
      result.whole = false;
      result.failure = "body cut short (" + std::to_string(resume.length) + " of " +
                       std::to_string(resume.total) + " bytes)";
      result.failureKind = FailureKind::kCutShort;
    }
  }
  return result;
}

}  // namespace quellora
