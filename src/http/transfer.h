// The transfer core under both HTTP faces (WebFetch for pages and descriptions, the audio
// download): the options every transfer shares, one run of libcurl, the size cap (BodyLimit),
// the stall rules (StallDetector, and a no-progress time-out), the interrupt, the one reading of
// the answer's head (AnswerHead) and the one classification of a failed transfer.
//
// A face sets what is its own on the easy handle (address, method, headers, HTTP version,
// connection reuse), then runs a Transfer on it; the Transfer installs its callbacks for the
// run and takes them off the handle again before Perform returns.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "curl_handle.h"
#include "http/answer_head.h"
#include "http/body_limit.h"
#include "http/cookie_jar.h"
#include "http/outcome.h"
#include "http/rate_limiter.h"
#include "http/stall_detector.h"

namespace quellora {

/// Where the bodies of one transfer go.
class TransferSink {
 public:
  virtual ~TransferSink() = default;
  /// A status line began a new answer: whatever an earlier answer's body left is not its body.
  virtual void AnswerStarted() {}
  /// The head of the current answer is complete (head.complete), before any of its body.
  virtual void HeadEnded(const AnswerHead& head, const BodyLimit& limit) {
    static_cast<void>(head);
    static_cast<void>(limit);
  }
  /// Body bytes of the current answer; false stops the transfer as a failed write. May throw
  /// std::bad_alloc, which stops the transfer the same way without counting as a failed write.
  virtual bool Body(const char* data, std::size_t size) = 0;
  /// Called about once a second and whenever body bytes arrive: the body bytes delivered so far
  /// and the announced total (-1 while unknown).
  virtual void Progress(std::int64_t received, std::int64_t total) {
    static_cast<void>(received);
    static_cast<void>(total);
  }
};

/// The rules one transfer runs under.
struct TransferRules {
  /// Most body bytes of one answer.
  std::int64_t bodyLimit = 0;
  /// False for a HEAD request (no answer carries a body).
  bool expectBody = true;
  /// libcurl follows redirects (their bodies are never delivered).
  bool followsRedirects = true;
  /// The trickle rule (StallDetector).
  std::int64_t minimumRate = 0;
  std::chrono::milliseconds rateWindow{0};
  /// True: the trickle rule counts every byte libcurl moved either way; false: the body bytes
  /// delivered to the sink.
  bool rateCountsEveryByte = false;
  /// Above 0: a stretch this long in which no byte moves either way stalls the transfer.
  std::chrono::milliseconds idleLimit{0};
  /// The final answer must be audio (the file forms of the audio download): a 2xx answer whose
  /// Content-Type names a document (IsNotAudio, audio_answer.h) ends the transfer at its head,
  /// before any of its body, and a 2xx answer that delivers no body fails as empty.
  bool wantsAudio = false;
  /// libcurl decodes a coded body (Content-Encoding) before the sink sees it: the sink gets the
  /// decoded bytes, and the announced length, the coded stream's, is no total of them.
  bool decodesContent = false;
  /// The proxy of this transfer (CURLOPT_PROXY: "host:port" or "scheme://host:port"), used for
  /// every host whatever no_proxy says. Empty: libcurl's environment variables decide
  /// (http_proxy, https_proxy, all_proxy, no_proxy and their upper-case forms but HTTP_PROXY).
  std::string proxy;
  /// The transfer takes its connection from, and leaves it in, the process-wide cache
  /// (http/connection_share.h) instead of a cache of its handle's own. With a cookie store the
  /// transfer uses the store's share instead, which caches connections as well.
  bool sharesConnections = false;
  /// The run's cookie store (TransferPolicy::cookies), held for the transfer; nullptr: none.
  std::shared_ptr<const CookieJar> cookies;
  /// The shared cap of the run's audio (--limit-rate): each body piece is booked with it and the
  /// transfer waits as told before it reads on (the time waited counts for no stall rule), and
  /// reads are smaller, so the waits are short. nullptr: no cap.
  RateLimiter* rate = nullptr;
};

/// What a finished transfer came to, as the classification reads it.
struct TransferFacts {
  CURLcode code = CURLE_OK;
  bool interrupted = false;
  bool sinkFailed = false;
  bool tooLarge = false;
  bool stalled = false;
  /// A face that reads a non-2xx answer as a failed transfer puts its status here (else 0).
  long failedStatus = 0;
  /// A face that reads any break after the final answer's head as a body cut short says so.
  bool cutAfterHead = false;
  /// False when the body ended short of its announced length although libcurl said nothing.
  bool whole = true;
  /// The last answer was a redirect being followed (3xx with a Location): a failure to connect
  /// to where it points is the redirect's.
  bool followingRedirect = false;
  /// A 2xx answer was refused at its head as not audio (TransferRules::wantsAudio).
  bool notAudio = false;
  /// A 2xx answer that must be audio delivered no body.
  bool empty = false;
};

/// The one classification of a transfer's failure, first match wins: interrupted; too many
/// redirects; a redirect to an address that is not http or https (libcurl refuses its scheme or
/// cannot read it); the failed status; an answer that is not audio; a failed write; the size cap;
/// a stall; a body cut short (libcurl's partial file, a break after the head where the face reads
/// it so); libcurl's code (CurlFailureKind); a body short of its length; an empty answer.
/// std::nullopt for a transfer that succeeded.
std::optional<FailureKind> ClassifyTransfer(const TransferFacts& facts);

class Transfer {
 public:
  Transfer(CURL* easy, const TransferRules& rules, TransferSink& sink);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  /// The options every transfer shares: http and https only (also on redirects), at most 10
  /// redirects, no signals, reads of 256 KiB, httpVersion (a CURL_HTTP_VERSION_* value), the
  /// proxy of the rules (else the environment's) with a tunnel's CONNECT answer kept from the
  /// header callback, the share of the run's cookie store (with the cookie engine on) or the
  /// shared connection cache. False when libcurl refuses one.
  bool SetCommonOptions(long httpVersion);

  /// Installs the callbacks and the error buffer, runs the transfer and takes them off again,
  /// and the cookie store's share with them.
  CURLcode Perform();

  const AnswerHead& Head() const { return head_; }
  const BodyLimit& Limit() const { return bodyLimit_; }
  bool Interrupted() const { return interrupted_; }
  bool SinkFailed() const { return sinkFailed_; }
  bool Stalled() const { return stalled_; }
  /// Body bytes delivered to the sink (decoded ones when libcurl decodes).
  std::int64_t Received() const { return received_; }
  /// Whether a 2xx answer was refused at its head as not audio.
  bool NotAudio() const { return notAudio_; }
  /// libcurl's own words about the failure; empty when it gave none.
  const char* ErrorText() const { return error_; }

  /// The facts of the finished transfer, for ClassifyTransfer (the face adds its own).
  TransferFacts Facts(CURLcode code) const;

  /// The reason of a finished transfer that failed at its proxy, naming the proxy: "cannot
  /// resolve the proxy proxy.example", "cannot reach the proxy 127.0.0.1:3128: connection
  /// refused" (or ": timed out"), "the proxy refused the tunnel: HTTP 403". Empty when the
  /// failure was not the proxy's, or cannot be told to be: with the rules' own proxy every
  /// connection goes to it; with the environment's, the proxy is the endpoint libcurl says it
  /// could not connect to when that is not the address's own host and port.
  std::string ProxyFailureReason(CURLcode code) const;

 private:
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user);
  static int OnProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t,
                        curl_off_t sent);
  bool NoProgressFor(curl_off_t received, curl_off_t sent);
  bool SetProxy();
  bool SetShare();
  /// Books length body bytes with the rules' cap and waits as told; false when an interrupt
  /// cut the wait short.
  bool Throttle(std::size_t length);

  CURL* easy_;
  TransferRules rules_;
  TransferSink& sink_;
  AnswerHead head_;
  BodyLimit bodyLimit_;
  std::optional<StallDetector> trickle_;
  std::int64_t received_ = 0;
  // Whether the current answer delivered any body bytes.
  bool answerBody_ = false;
  bool notAudio_ = false;
  bool interrupted_ = false;
  bool sinkFailed_ = false;
  bool stalled_ = false;
  std::chrono::steady_clock::time_point lastMove_;
  // Time spent waiting for the rate cap, which the stall rules do not count.
  std::chrono::steady_clock::duration throttled_{0};
  curl_off_t lastReceived_ = -1;
  curl_off_t lastSent_ = -1;
  char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace quellora
