#include "transfer.h"

#include <new>
#include <string>
#include <string_view>

#include "audio_answer.h"
#include "connection_cache.h"
#include "cookie_store.h"
#include "curl_failure.h"
#include "http/address.h"
#include "runtime/ascii.h"
#include "runtime/interrupt.h"
#include "runtime/interruptible_sleep.h"

namespace quellora {
namespace {

constexpr long kMaxRedirects = 10;
// Larger reads than libcurl's 16 KiB default: a megabyte of audio or a large page arrives in a
// few reads and body callbacks instead of dozens.
constexpr long kReceiveBufferSize = 256 * 1024;
// Under a rate cap reads stay at libcurl's own 16 KiB, so each wait for the cap is short and the
// transfers sharing it take turns often.
constexpr long kCappedReceiveBufferSize = 16 * 1024;

template <typename Value>
bool Set(CURL* easy, CURLoption option, Value value) {
  return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

bool IsSuccess(int status) {
  return status >= 200 && status <= 299;
}

// "host:port" of the endpoint libcurl's message says it could not connect to ("Failed to connect
// to proxy.example port 3128 after 0 ms: ..."); empty when the message says no such thing.
std::string FailedEndpoint(std::string_view message) {
  constexpr std::string_view kLead = "Failed to connect to ";
  constexpr std::string_view kPort = " port ";
  const std::size_t lead = message.find(kLead);
  if (lead == std::string_view::npos) return {};
  const std::string_view rest = message.substr(lead + kLead.size());
  const std::size_t port = rest.find(kPort);
  if (port == std::string_view::npos || port == 0) return {};
  const std::string_view digits = rest.substr(port + kPort.size());
  std::size_t length = 0;
  while (length < digits.size() && digits[length] >= '0' && digits[length] <= '9') ++length;
  if (length == 0) return {};
  std::string host(rest.substr(0, port));
  if (host.find(':') != std::string::npos) host = "[" + host + "]";  // an IPv6 literal
  return host + ":" + std::string(digits.substr(0, length));
}

// "host:port" of a proxy as the rules name it ("http://proxy.example:3128" gives
// "proxy.example:3128"); the text as given when it has no scheme.
std::string ProxyEndpoint(const std::string& proxy) {
  const std::size_t scheme = proxy.find("://");
  std::string rest = scheme == std::string::npos ? proxy : proxy.substr(scheme + 3);
  const std::size_t end = rest.find('/');
  if (end != std::string::npos) rest.resize(end);
  const std::size_t user = rest.rfind('@');
  if (user != std::string::npos) rest.erase(0, user + 1);
  return rest;
}

}  // namespace

std::optional<FailureKind> ClassifyTransfer(const TransferFacts& facts) {
  if (facts.interrupted) return FailureKind::kInterrupted;
  // A redirect that could not be followed: the 3xx status is the redirect's, not an answer.
  if (facts.code == CURLE_TOO_MANY_REDIRECTS) return FailureKind::kTooManyHops;
  if (facts.followingRedirect &&
      (facts.code == CURLE_UNSUPPORTED_PROTOCOL || facts.code == CURLE_URL_MALFORMAT)) {
    return FailureKind::kBadRedirect;
  }
  // An answer's status comes before what its body did: the body of an error answer is not what
  // was asked for.
  if (facts.failedStatus != 0) return FailureKind::kHttpStatus;
  if (facts.notAudio) return FailureKind::kNotAudio;
  if (facts.sinkFailed) return FailureKind::kFileSystem;
  if (facts.tooLarge) return FailureKind::kTooLarge;
  if (facts.stalled) return FailureKind::kStalled;
  if (facts.code == CURLE_PARTIAL_FILE) return FailureKind::kCutShort;
  if (facts.code != CURLE_OK) {
    if (facts.cutAfterHead) return FailureKind::kCutShort;
    return CurlFailureKind(facts.code).value_or(FailureKind::kOther);
  }
  if (!facts.whole) return FailureKind::kCutShort;
  if (facts.empty) return FailureKind::kEmptyAnswer;
  return std::nullopt;
}

Transfer::Transfer(CURL* easy, const TransferRules& rules, TransferSink& sink)
    : easy_(easy),
      rules_(rules),
      sink_(sink),
      bodyLimit_(rules.bodyLimit, rules.expectBody, rules.followsRedirects) {}

bool Transfer::SetCommonOptions(long httpVersion) {
  // No signals from libcurl: transfers run on many threads at once. SIGPIPE needs nothing per
  // transfer: the process ignores it from the start of main (IgnoreBrokenPipeSignal). libcurl
  // still ignores and then restores it, process-wide, in curl_easy_cleanup (the handle's own
  // connection cache, which this option does not reach); that now saves and restores SIG_IGN.
  return Set(easy_, CURLOPT_NOSIGNAL, 1L) && Set(easy_, CURLOPT_HTTP_VERSION, httpVersion) &&
         Set(easy_, CURLOPT_BUFFERSIZE,
             rules_.rate != nullptr ? kCappedReceiveBufferSize : kReceiveBufferSize) &&
         Set(easy_, CURLOPT_PROTOCOLS_STR, "http,https") &&
         Set(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") &&
         Set(easy_, CURLOPT_MAXREDIRS, kMaxRedirects) && SetProxy() && SetShare();
}

// The run's cookie store's share when there is one, with the engine on (an empty file name reads
// nothing and names no file to write); else the shared connection cache when the face wants it
// (one that cannot be set leaves the handle connecting anew, as without a cache).
bool Transfer::SetShare() {
  if (rules_.cookies != nullptr) {
    CURLSH* store = CookieJarAccess::Share(*rules_.cookies);
    return store != nullptr && Set(easy_, CURLOPT_SHARE, store) &&
           Set(easy_, CURLOPT_COOKIEFILE, "");
  }
  if (CURLSH* cache = SharedConnectionCache(); cache != nullptr && rules_.sharesConnections) {
    Set(easy_, CURLOPT_SHARE, cache);
  }
  return true;
}

// The one proxy rule of every transfer. Without a proxy of its own, no proxy option is set at
// all: libcurl then reads the environment's variables for each connection (the scheme's own, then
// all_proxy, unless no_proxy names the host). A tunnel's CONNECT answer never reaches the header
// callback, so the answer's head is the server's.
bool Transfer::SetProxy() {
  if (!Set(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)) return false;
  if (rules_.proxy.empty()) return true;
  // A given proxy serves every host, whatever no_proxy says.
  return Set(easy_, CURLOPT_PROXY, rules_.proxy.c_str()) && Set(easy_, CURLOPT_NOPROXY, "");
}

std::string Transfer::ProxyFailureReason(CURLcode code) const {
  const std::string_view message(error_);
  if (code == CURLE_COULDNT_RESOLVE_PROXY) {
    // libcurl: "Could not resolve proxy: proxy.example"
    constexpr std::string_view kLead = "resolve proxy: ";
    const std::size_t lead = message.find(kLead);
    std::string name = lead != std::string_view::npos
                           ? std::string(message.substr(lead + kLead.size()))
                           : ProxyEndpoint(rules_.proxy);
    return name.empty() ? "cannot resolve the proxy" : "cannot resolve the proxy " + name;
  }
  long tunnel = 0;
  curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &tunnel);
  if (tunnel >= 300) return "the proxy refused the tunnel: HTTP " + std::to_string(tunnel);
  if (code != CURLE_COULDNT_CONNECT && code != CURLE_OPERATION_TIMEDOUT) return {};
  // Only a transfer that never got a connection failed at the proxy.
  curl_off_t connected = 0;
  curl_easy_getinfo(easy_, CURLINFO_CONNECT_TIME_T, &connected);
  if (connected > 0 || head_.complete) return {};
  std::string endpoint = FailedEndpoint(message);
  if (rules_.proxy.empty()) {
    // The environment's proxy, if any, is known only by the endpoint libcurl names.
    char* url = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url);
    const std::string own = url != nullptr ? AddressHostAndPort(url) : std::string();
    if (endpoint.empty() || own.empty() || EqualsIgnoringAsciiCase(endpoint, own)) return {};
  } else if (endpoint.empty()) {
    endpoint = ProxyEndpoint(rules_.proxy);
  }
  const FailureKind kind =
      code == CURLE_COULDNT_CONNECT ? FailureKind::kRefused : FailureKind::kTimedOut;
  return "cannot reach the proxy " + endpoint + ": " + DefaultReason(kind, 0);
}

CURLcode Transfer::Perform() {
  void* self = static_cast<void*>(this);
  Set(easy_, CURLOPT_ERRORBUFFER, error_);
  Set(easy_, CURLOPT_HEADERFUNCTION, &OnHeader);
  Set(easy_, CURLOPT_HEADERDATA, self);
  Set(easy_, CURLOPT_WRITEFUNCTION, &OnBody);
  Set(easy_, CURLOPT_WRITEDATA, self);
  Set(easy_, CURLOPT_NOPROGRESS, 0L);
  Set(easy_, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  Set(easy_, CURLOPT_XFERINFODATA, self);
  // The trickle rule's clock leaves out the time spent waiting for the rate cap.
  trickle_.emplace(rules_.minimumRate, rules_.rateWindow,
                   [this] { return std::chrono::steady_clock::now() - throttled_; });
  lastMove_ = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(easy_);
  // Nothing of this run may point into this object once it returns.
  Set(easy_, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
  Set(easy_, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
  Set(easy_, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  Set(easy_, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
  // A handle kept for later transfers (the audio side's) holds on to no cookie store. The list of
  // cookie files goes first, while the share still keeps the store from being cleared with it:
  // curl_easy_reset would leave the list behind, unfreed.
  if (rules_.cookies != nullptr) {
    Set(easy_, CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
    Set(easy_, CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));
  }
  return code;
}

TransferFacts Transfer::Facts(CURLcode code) const {
  TransferFacts facts;
  facts.code = code;
  facts.interrupted = interrupted_;
  facts.sinkFailed = sinkFailed_;
  facts.tooLarge = bodyLimit_.Exceeded();
  facts.stalled = stalled_;
  facts.followingRedirect = rules_.followsRedirects && head_.complete && head_.status >= 300 &&
                            head_.status <= 399 && head_.hasLocation;
  facts.notAudio = notAudio_;
  facts.empty = rules_.wantsAudio && head_.complete && IsSuccess(head_.status) && !answerBody_;
  return facts;
}

// Header lines of every answer pass through here, redirects and interim 1xx answers included.
std::size_t Transfer::OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  try {
    const AnswerHead::Step step = transfer.head_.OnHeaderLine(line);
    // An answer that must be audio and names a document ends the transfer before its body.
    if (step == AnswerHead::Step::kHeadEnded && transfer.rules_.wantsAudio &&
        IsSuccess(transfer.head_.status) && IsNotAudio(transfer.head_.contentType)) {
      transfer.notAudio_ = true;
      return 0;  // libcurl stops with CURLE_WRITE_ERROR
    }
    // A head announcing too large a body ends the transfer before the body is read.
    if (!transfer.bodyLimit_.OnHeaderLine(line)) return 0;
    if (step == AnswerHead::Step::kAnswerStarted) {
      transfer.answerBody_ = false;
      transfer.sink_.AnswerStarted();
    }
    if (step == AnswerHead::Step::kHeadEnded) {
      transfer.sink_.HeadEnded(transfer.head_, transfer.bodyLimit_);
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return length;
}

std::size_t Transfer::OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // libcurl may call with no bytes (an empty body): nothing arrived, nothing is decided.
  if (length == 0) return 0;
  if (!transfer.bodyLimit_.OnBody(length)) return 0;  // libcurl stops with CURLE_WRITE_ERROR
  try {
    if (!transfer.sink_.Body(data, length)) {
      transfer.sinkFailed_ = true;
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;  // what arrived stays
  }
  transfer.received_ += static_cast<std::int64_t>(length);
  transfer.answerBody_ = true;
  if (transfer.rules_.rate != nullptr && !transfer.Throttle(length)) return 0;
  return length;
}

bool Transfer::Throttle(std::size_t length) {
  const std::chrono::nanoseconds wait = rules_.rate->Book(static_cast<std::int64_t>(length));
  if (wait <= std::chrono::nanoseconds(0)) return true;
  const auto before = std::chrono::steady_clock::now();
  const bool whole = SleepUnlessInterrupted(std::chrono::ceil<std::chrono::milliseconds>(wait));
  const auto after = std::chrono::steady_clock::now();
  throttled_ += after - before;
  lastMove_ = after;                // bytes just moved
  if (!whole) interrupted_ = true;  // libcurl stops with CURLE_WRITE_ERROR
  return whole;
}

// Called by libcurl many times a second while data flows, about once a second while it does
// not: ends the transfer on an interrupt, when it trickles, or when nothing moves for too long.
int Transfer::OnProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t,
                         curl_off_t sent) {
  auto& transfer = *static_cast<Transfer*>(user);
  // The announced length of a coded body that libcurl decodes is not the total of what arrives.
  const bool decoded = transfer.rules_.decodesContent && transfer.head_.Coded();
  transfer.sink_.Progress(transfer.received_,
                          total > 0 && !decoded ? static_cast<std::int64_t>(total) : -1);
  if (quellora::Interrupted()) {
    transfer.interrupted_ = true;
    return 1;  // libcurl stops with CURLE_ABORTED_BY_CALLBACK
  }
  const std::int64_t moved = transfer.rules_.rateCountsEveryByte
                                 ? static_cast<std::int64_t>(received + sent)
                                 : transfer.received_;
  if (transfer.trickle_->Stalled(moved) || transfer.NoProgressFor(received, sent)) {
    transfer.stalled_ = true;
    return 1;
  }
  return 0;
}

bool Transfer::NoProgressFor(curl_off_t received, curl_off_t sent) {
  if (rules_.idleLimit.count() <= 0) return false;
  const auto now = std::chrono::steady_clock::now();
  if (received != lastReceived_ || sent != lastSent_) {
    lastReceived_ = received;
    lastSent_ = sent;
    lastMove_ = now;
    return false;
  }
  return now - lastMove_ > rules_.idleLimit;
}

}  // namespace quellora
