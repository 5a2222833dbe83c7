#include "http/download.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio_answer.h"
#include "audio_download.h"
#include "curl_handle.h"
#include "http/address.h"
#include "http/answer_head.h"
#include "http/rate_limiter.h"
#include "http/transfer_policy.h"
#include "runtime/ascii.h"
#include "runtime/codepage.h"
#include "runtime/interrupt.h"
#include "runtime/path_text.h"
#include "runtime/pending_file.h"
#include "runtime/percent_encoding.h"
#include "transfer.h"

namespace quellora {
namespace {

constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// The address as it goes on the wire: fragment dropped, UTF-8, unsafe bytes percent-encoded.
// Bytes that are already valid in a URL ("%" included) are sent as they are.
std::optional<std::string> WireAddress(const Text& address) {
  const std::string utf8 = ToUtf8(address.substr(0, address.find('#')));
  if (!HasHttpScheme(utf8)) return std::nullopt;
  return PercentEncode(utf8, UnsafeUrlBytes());
}

// The request header lines every audio GET sends, then the caller's. "Accept-Encoding:" without
// a value sends nothing: it keeps the header that CURLOPT_ACCEPT_ENCODING would add off the wire,
// so the request asks for no coding while libcurl still decodes one that comes anyway.
bool ListHeaders(CurlHeaderList& list, const std::vector<std::string>& extra) {
  bool listed = list.Append("Accept: */*") && list.Append("Pragma: no-cache") &&
                list.Append("Accept-Encoding:");
  for (const std::string& line : extra) listed = listed && list.Append(line.c_str());
  return listed;
}

// The options of the audio GET besides the common ones: the old user agent, redirects followed, a
// coded body decoded (every coding libcurl knows; ListHeaders keeps the request from asking for
// one); unless the policy keeps connections, on a fresh connection that is closed afterwards.
void SetGetOptions(CURL* curl, const std::string& wire, const CurlHeaderList& headers,
                   const TransferPolicy& policy) {
  curl_easy_setopt(curl, CURLOPT_URL, wire.c_str());
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  if (!policy.audioKeepsConnections) {
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(policy.connectTimeout.count()));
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

// The reason of a failure of kind, as the download tells it; bodyBytes: the body bytes that came
// over the wire (the coded ones for a coded body).
Text ReasonFor(FailureKind kind, const TransferFacts& facts, const Outcome& result,
               const Transfer& transfer, std::int64_t bodyBytes, std::int64_t limit,
               const TransferPolicy& policy) {
  const CURLcode code = facts.code;
  switch (kind) {
    case FailureKind::kInterrupted:
      return "interrupted";
    case FailureKind::kHttpStatus:
      return "HTTP " + std::to_string(result.status);
    case FailureKind::kNotAudio:
      return NotAudioReason(transfer.Head().contentType);
    case FailureKind::kEmptyAnswer:
    case FailureKind::kBadRedirect:
    case FailureKind::kTooManyHops:
      return DefaultReason(kind, 0);
    case FailureKind::kFileSystem:
      if (facts.sinkFailed) return "cannot write file";
      break;
    case FailureKind::kTooLarge:
      return TooLargeReason(limit);
    case FailureKind::kStalled:
      return StalledReason(policy);
    case FailureKind::kCutShort:
      if (code == CURLE_OK || code == CURLE_PARTIAL_FILE) {
        return "body cut short (" + std::to_string(bodyBytes) + " of " +
               std::to_string(result.contentLength) + " bytes)";
      }
      break;
    default:
      break;
  }
  if (code == CURLE_BAD_CONTENT_ENCODING) return UndecodableReason(transfer.Head().contentEncoding);
  std::string atProxy = transfer.ProxyFailureReason(code);
  if (!atProxy.empty()) return atProxy;
  return Describe(code, transfer.ErrorText());
}

bool IsSuccess(long status) {
  return status >= 200 && status <= 299;
}

// The failure of a GET that never reached libcurl; std::nullopt when it may start.
std::optional<Outcome> Refusal(const Text& address, const std::optional<std::string>& wire,
                               const CurlEasy& root) {
  if (address.empty()) return Outcome::Failure(FailureKind::kOther, "empty address");
  if (!wire) return Outcome::Failure(FailureKind::kOther, "not an http or https address");
  if (Interrupted()) return Outcome::Failure(FailureKind::kInterrupted, "interrupted");
  if (!root) return Outcome::Failure(FailureKind::kOther, "cannot start the download layer");
  return std::nullopt;
}

}  // namespace

Outcome RunGet(CurlEasy& root, const Text& address, TransferSink& sink, std::int64_t limit,
               const TransferPolicy& policy, Expected expected,
               const std::vector<std::string>& extraHeaders, AnswerHead* head) {
  const std::optional<std::string> wire = WireAddress(address);
  if (std::optional<Outcome> refused = Refusal(address, wire, root)) return *refused;
  CURL* curl = root.get();
  curl_easy_reset(curl);  // leaves connection and DNS caches, drops every option
  CurlHeaderList headers;
  if (!ListHeaders(headers, extraHeaders))
    return Outcome::Failure(FailureKind::kOther, "out of memory");
  TransferRules rules;
  rules.bodyLimit = limit;
  rules.minimumRate = policy.minimumRate;
  rules.rateWindow = policy.rateWindow;
  rules.wantsAudio = expected == Expected::kAudio;
  rules.decodesContent = true;
  rules.proxy = policy.proxy;
  rules.cookies = policy.cookies;
  rules.rate = policy.audioRate.get();  // the policy holds it for the transfer
  Transfer transfer(curl, rules, sink);
  transfer.SetCommonOptions(static_cast<long>(
      policy.audioKeepsConnections ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_1_0));
  SetGetOptions(curl, *wire, headers, policy);
  const CURLcode code = transfer.Perform();
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);  // the list goes with this call

  Outcome result = Outcome::Done();
  curl_off_t length = -1;
  curl_off_t wireBytes = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &wireBytes);
  result.received = transfer.Received();
  result.contentLength = length;
  // Content-Length counts a coded body as it came over the wire, not as it was decoded.
  const std::int64_t bodyBytes = transfer.Head().Coded() ? wireBytes : result.received;
  // The transfer ended normally, and the body is as long as its Content-Length said.
  const bool whole = code == CURLE_OK && (length < 0 || length == bodyBytes);
  result.retryAfter = transfer.Head().retryAfter;
  result.etag = transfer.Head().etag;
  result.lastModified = transfer.Head().lastModified;
  if (head != nullptr) *head = transfer.Head();

  TransferFacts facts = transfer.Facts(code);
  if (result.status != 0 && !IsSuccess(result.status)) facts.failedStatus = result.status;
  facts.whole = whole;
  if (const std::optional<FailureKind> kind = ClassifyTransfer(facts)) {
    result.Fail(*kind, ReasonFor(*kind, facts, result, transfer, bodyBytes, limit, policy));
  }
  return result;
}

namespace {

// A sink that appends the body to bytes.
class BytesSink : public TransferSink {
 public:
  explicit BytesSink(Bytes& bytes) : bytes_(bytes) {}
  bool Body(const char* data, std::size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
    return true;
  }

 private:
  Bytes& bytes_;
};

// A sink that writes the body into a pending file, which takes the final name only when the
// download is good.
class PendingSink : public TransferSink {
 public:
  explicit PendingSink(PendingFile& pending) : pending_(pending) {}
  bool Body(const char* data, std::size_t size) override { return pending_.Write(data, size); }

 private:
  PendingFile& pending_;
};

}  // namespace

CurlEasy& RootHandle() {
  thread_local CurlEasy handle;
  return handle;
}

Text MissingArgument(const Text& address, const std::filesystem::path& file) {
  if (file.empty()) return "no file name";
  if (address.empty()) return "empty address";
  return Text();
}

Bytes HttpReadFile(const Text& address) {
  Bytes body;
  HttpReadFileChecked(address, body);
  return body;
}

Outcome HttpReadFileChecked(const Text& address, Bytes& body) {
  body.clear();
  BytesSink sink(body);
  const TransferPolicy policy = GetTransferPolicy();
  return RunGet(RootHandle(), address, sink, policy.memoryLimit, policy, Expected::kAnyBody);
}

Outcome HttpDownloadFile(const Text& address, const Text& fileName) {
  if (fileName.empty()) return HttpDownloadFile(address, std::filesystem::path());
  return HttpDownloadFile(address, PathFromUtf8(ToUtf8(fileName)));
}

Outcome HttpDownloadFile(const Text& address, const char* fileName) {
  return HttpDownloadFile(address, Text(fileName != nullptr ? fileName : ""));
}

Outcome HttpDownloadFile(const Text& address, const std::filesystem::path& file) {
  Text missing = MissingArgument(address, file);
  if (!missing.empty()) return Outcome::Failure(FailureKind::kOther, std::move(missing));
  // Beside the named file, so the final rename stays on one file system; the named file keeps
  // its bytes until the download is whole, and a pending file not committed goes with the object.
  PendingFile pending = PendingFile::Beside(file);
  if (!pending.ok()) return Outcome::Failure(FailureKind::kFileSystem, "cannot create file");
  PendingSink sink(pending);
  const TransferPolicy policy = GetTransferPolicy();
  Outcome result = RunGet(RootHandle(), address, sink, policy.fileLimit, policy, Expected::kAudio);
  if (result.done() && !pending.CommitAs(file)) {
    result.Fail(FailureKind::kFileSystem, "cannot write file");
  }
  return result;
}

}  // namespace quellora
