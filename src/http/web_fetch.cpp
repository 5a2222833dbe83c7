#include "http/web_fetch.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "connection_cache.h"
#include "cookies.h"
#include "curl_handle.h"
#include "fetch_failure.h"
#include "http/connection_share.h"
#include "http/transfer_policy.h"
#include "request_headers.h"
#include "request_target.h"
#include "response_headers.h"
#include "response_text.h"
#include "runtime/codepage.h"
#include "runtime/interrupt.h"
#include "runtime/memory_advice.h"
#include "transfer.h"

namespace quellora {
namespace {

constexpr std::int64_t kDefaultTimeoutMs = 30000;

// An undeclared body (no Content-Length) gets this much room at its first byte, never more than
// the limit: its pages become resident only as they fill, and the buffer need not grow on the
// way (growing copies the body, and the smaller buffers left behind can stay resident in the
// allocator's heap).
constexpr std::size_t kUndeclaredReserve = std::size_t{64} << 20;

// The capacity to grow a body buffer to for needed bytes (needed <= limit). Past the first
// reservation it doubles, except that once the doubled size would pass half the limit the buffer
// goes straight to the limit: a copy of more than half the limit would hold old and new together
// above the limit.
std::size_t GrownCapacity(std::size_t needed, std::size_t capacity, std::size_t limit) {
  if (capacity < kUndeclaredReserve) return std::max(needed, std::min(limit, kUndeclaredReserve));
  std::size_t grown = std::max(needed, capacity * 2);
  if (grown > limit / 2) grown = std::max(needed, limit);
  return grown;
}

// The final answer's body, in a Text (NUL bytes included) so that it can become the result
// without a copy; a new answer (a followed redirect, a final answer after an interim 1xx) drops
// what an earlier one left.
class PageSink : public TransferSink {
 public:
  explicit PageSink(bool head) : head_(head) {}

  void AnswerStarted() override { body.clear(); }

  void HeadEnded(const AnswerHead&, const BodyLimit& limit) override {
    limit_ = static_cast<std::size_t>(limit.Limit());
    const std::int64_t announced = limit.AnnouncedLength();
    if (!head_ && announced > 0) {
      // Never more than the limit: a longer body fails before it could fill it.
      body.reserve(static_cast<std::size_t>(std::min(announced, limit.Limit())));
      AdviseHugePages(body.data(), body.capacity());
    }
  }

  bool Body(const char* data, std::size_t size) override {
    if (body.capacity() - body.size() < size) {
      body.reserve(GrownCapacity(body.size() + size, body.capacity(), limit_));
    }
    body.append(data, size);
    return true;
  }

  Text body;

 private:
  bool head_;
  // The body limit, learnt with the head (no body arrives before it).
  std::size_t limit_ = 0;
};

int OnRequestReady(void* context, char*, char*, int, int) {
  ++*static_cast<long*>(context);
  return CURL_PREREQFUNC_OK;
}

// Sets one option and reports whether libcurl took it.
template <typename Value>
bool Set(CURL* easy, CURLoption option, Value value) {
  return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

// The verb and body options. POST goes through libcurl's own POST so that a 301, 302 or 303
// answer is followed with a GET, as browsers do; the other verbs with a body name themselves.
bool SetMethod(CURL* easy, std::int32_t method, const Text& postData) {
  const bool withBody = method == kMethodPost || method == kMethodPut || !postData.empty();
  if (method == kMethodHead) return Set(easy, CURLOPT_NOBODY, 1L);
  if (!withBody) return Set(easy, CURLOPT_HTTPGET, 1L);
  bool ok = Set(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postData.size())) &&
            Set(easy, CURLOPT_POSTFIELDS, postData.c_str());
  if (method == kMethodPut) {
    ok = ok && Set(easy, CURLOPT_CUSTOMREQUEST, "PUT");
  } else if (method != kMethodPost) {
    ok = ok && Set(easy, CURLOPT_CUSTOMREQUEST, "GET");
  }
  return ok;
}

// The request's time-out: 30 seconds unless it names one.
std::chrono::milliseconds TimeoutOf(std::int32_t timeoutSeconds) {
  return std::chrono::milliseconds(timeoutSeconds > 0 ? std::int64_t{timeoutSeconds} * 1000
                                                      : kDefaultTimeoutMs);
}

// Connect covers name resolution; the transfer's no-progress rule ends any stretch of sending,
// waiting or receiving in which no byte moves for the whole time-out, so a transfer that keeps
// moving is never cut.
bool SetTimeouts(CURL* easy, std::chrono::milliseconds timeout) {
  return Set(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count())) &&
         Set(easy, CURLOPT_TIMEOUT, 0L);
}

bool SetServerCredentials(CURL* easy, const Text& userName, const Text& password) {
  if (userName.empty() || password.empty()) return true;
  const Text user = ToUtf8(userName);
  const Text secret = ToUtf8(password);
  return Set(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) &&
         Set(easy, CURLOPT_USERNAME, user.c_str()) && Set(easy, CURLOPT_PASSWORD, secret.c_str());
}

bool SetProxyCredentials(CURL* easy, const Text& proxyUser, const Text& proxyPassword) {
  if (proxyUser.empty() || proxyPassword.empty()) return true;
  const Text user = ToUtf8(proxyUser);
  const Text secret = ToUtf8(proxyPassword);
  return Set(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)) &&
         Set(easy, CURLOPT_PROXYUSERNAME, user.c_str()) &&
         Set(easy, CURLOPT_PROXYPASSWORD, secret.c_str());
}

// The options every fetch shares: HTTP/1.1 only (the header parser reads a 1.x status line),
// http and https only, also on redirects, no signals, no compression, the body as it comes, the
// proxy as the transfer core sets it.
bool SetSession(CURL* easy, Transfer& transfer) {
  return transfer.SetCommonOptions(static_cast<long>(CURL_HTTP_VERSION_1_1)) &&
         Set(easy, CURLOPT_PATH_AS_IS, 1L);
}

bool LayerUsable() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr || info->protocols == nullptr) return false;
  for (const char* const* protocol = info->protocols; *protocol != nullptr; ++protocol) {
    if (std::strcmp(*protocol, "http") == 0) return true;
  }
  return false;
}

// The numbered message of a fetch that failed as kind; std::nullopt when the final answer's
// head arrived and only its body broke off (what came is kept).
std::optional<FetchFailure> FetchFailureOf(FailureKind kind, CURLcode code, bool requestSent,
                                           bool headComplete) {
  if (kind == FailureKind::kInterrupted) return FetchFailure::kInterrupted;
  if (kind == FailureKind::kTooLarge) return FetchFailure::kTooLarge;
  // A redirect libcurl would not follow: the request it points to never went out.
  if (kind == FailureKind::kBadRedirect) return FetchFailure::kSend;
  // The last request never went out: name resolution, connecting, the proxy or TLS failed, for
  // the first request or for a followed redirect.
  if (!requestSent || code == CURLE_SEND_ERROR) return FetchFailure::kSend;
  if (kind == FailureKind::kTooManyHops || !headComplete) return FetchFailure::kNoResponse;
  return std::nullopt;
}

class Fetch {
 public:
  /// keepBytes false: response.responseBytes is not written (a caller that discards it).
  Fetch(WebRequest& request, WebResponse& response, bool keepBytes)
      : request_(request),
        response_(response),
        keepBytes_(keepBytes),
        sink_(request.method == kMethodHead) {}

  Text Run() {
    // Until a request goes out and its transfer is judged.
    response_.outcome = Outcome::Failure(FailureKind::kOther, "no answer");
    CurlGlobalInit();
    if (!LayerUsable()) return Fail(FetchFailure::kLayerUnusable);
    const std::optional<PreparedAddress> address = PrepareAddress(request_.address);
    if (!address) return Fail(FetchFailure::kBadAddress);

    CurlHeaderList headers;  // outlives the easy handle that points at it
    CurlEasy easy;
    if (!easy) return Fail(FetchFailure::kSession);
    const TransferPolicy policy = GetTransferPolicy();
    const bool head = request_.method == kMethodHead;
    TransferRules rules;
    rules.bodyLimit = policy.memoryLimit;
    rules.expectBody = !head;
    rules.followsRedirects = !request_.noRedirect;
    rules.minimumRate = policy.minimumRate;
    rules.rateWindow = policy.rateWindow;
    rules.rateCountsEveryByte = true;
    rules.idleLimit = TimeoutOf(request_.timeoutSeconds);
    // The request's own proxy, else the run's, else the environment's.
    rules.proxy = request_.proxy.empty() ? policy.proxy : std::string(ToUtf8(request_.proxy));
    // Connections come from and go back to the shared cache (http/connection_share.h), or the
    // run's cookie store, which caches them as well.
    rules.sharesConnections = true;
    rules.cookies = policy.cookies;
    Transfer transfer(easy.get(), rules, sink_);
    if (const std::optional<FetchFailure> failure =
            Prepare(easy.get(), transfer, *address, rules.idleLimit, headers)) {
      return Fail(*failure);
    }
    if (Interrupted()) return Fail(FetchFailure::kInterrupted);
    const CURLcode code = transfer.Perform();
    return Finish(easy.get(), transfer, code);
  }

 private:
  // Every option of the request; the failure whose message the caller gets when libcurl
  // refuses one.
  std::optional<FetchFailure> Prepare(CURL* handle, Transfer& transfer,
                                      const PreparedAddress& address,
                                      std::chrono::milliseconds timeout, CurlHeaderList& headers) {
    if (!SetSession(handle, transfer)) return FetchFailure::kSession;
    Set(handle, CURLOPT_MAXCONNECTS, KeptConnections());
    if (!Set(handle, CURLOPT_URL, address.url.c_str()) ||
        !SetMethod(handle, request_.method, request_.postData) ||
        !Set(handle, CURLOPT_PREREQFUNCTION, &OnRequestReady) ||
        !Set(handle, CURLOPT_PREREQDATA, static_cast<void*>(&requestsSent_))) {
      return FetchFailure::kRequest;
    }
    if (!SetTimeouts(handle, timeout)) return FetchFailure::kTimeouts;
    if (!SetServerCredentials(handle, request_.userName, request_.password) ||
        !SetProxyCredentials(handle, request_.proxyUser, request_.proxyPassword)) {
      return FetchFailure::kCredentials;
    }
    // A present cookie text switches libcurl's cookie engine on for this call only (an empty
    // file name reads nothing), so a cookie set by a redirect answer goes with the followed
    // request; absent, there is no engine at all.
    if (request_.cookies && !Set(handle, CURLOPT_COOKIEFILE, "")) {
      return FetchFailure::kCookieOption;
    }
    if (!Set(handle, CURLOPT_FOLLOWLOCATION, request_.noRedirect ? 0L : 1L)) {
      return FetchFailure::kRedirectOption;
    }
    for (const Text& line :
         HeaderListLines(BuildRequestHeaders(request_.extraHeaders, request_.cookies))) {
      if (!headers.Append(line.c_str())) return FetchFailure::kHeaders;
    }
    if (!Set(handle, CURLOPT_HTTPHEADER, headers.get())) return FetchFailure::kHeaders;
    return std::nullopt;
  }

  // The response from a transfer that ran.
  Text Finish(CURL* handle, const Transfer& transfer, CURLcode code) {
    const AnswerHead& head = transfer.Head();
    TransferFacts facts = transfer.Facts(code);
    // A break after the final answer's head leaves its body short.
    facts.cutAfterHead = head.complete;
    Outcome& outcome = response_.outcome;
    outcome = Outcome::Done();
    if (head.complete) TakeHead(handle, transfer, outcome);
    if (const std::optional<FailureKind> kind = ClassifyTransfer(facts)) {
      outcome.Fail(*kind, transfer.ProxyFailureReason(code));
      long redirects = 0;
      curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
      const std::optional<FetchFailure> failure =
          FetchFailureOf(*kind, code, requestsSent_ > redirects, head.complete);
      if (failure) return Fail(*failure);
      // The final answer's head arrived and the body broke off: keep what came.
      response_.statusText = Text(FetchFailureMessage(FetchFailure::kBodyRead));
    }
    if (!head.complete) return Text();

    char* contentType = nullptr;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType);
    const Text contentTypeValue = contentType != nullptr ? Text(contentType) : Text();

    response_.responseHeaders = head.block;
    ParseResponseHeaders(response_.responseHeaders, response_.statusText, response_.newCookies,
                         response_.redirectTarget);
    if (request_.cookies) MergeCookies(*request_.cookies, response_.newCookies);
    Text& body = sink_.body;
    // A buffer mostly unused (a small undeclared body) gives its spare room back.
    if (body.capacity() / 2 > body.size()) body.shrink_to_fit();
    if (keepBytes_) {
      response_.responseBytes.reserve(body.size());
      AdviseHugePages(response_.responseBytes.data(), response_.responseBytes.capacity());
      response_.responseBytes.assign(body.begin(), body.end());
    }
    response_.bodyComplete = outcome.done();
    return DecodeResponseText(std::move(body), contentTypeValue);
  }

  // The final answer's facts, once its head arrived.
  static void TakeHead(CURL* handle, const Transfer& transfer, Outcome& outcome) {
    const AnswerHead& head = transfer.Head();
    outcome.status = head.status;
    outcome.retryAfter = head.retryAfter;
    outcome.etag = head.etag;
    outcome.lastModified = head.lastModified;
    outcome.received = transfer.Received();
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    outcome.contentLength = length;
  }

  Text Fail(FetchFailure failure) {
    response_.statusText = Text(FetchFailureMessage(failure));
    return Text();
  }

  WebRequest& request_;
  WebResponse& response_;
  bool keepBytes_;
  PageSink sink_;
  long requestsSent_ = 0;
};

}  // namespace

Text WebFetch(WebRequest& request, WebResponse& response) {
  Fetch fetch(request, response, true);
  return fetch.Run();
}

Text WebFetch(std::string_view address, WebResponse& response) {
  WebRequest request;
  request.address = Text(address);
  return WebFetch(request, response);
}

Text WebFetch(std::string_view address) {
  WebRequest request;
  request.address = Text(address);
  WebResponse discarded;
  Fetch fetch(request, discarded, false);
  return fetch.Run();
}

}  // namespace quellora
