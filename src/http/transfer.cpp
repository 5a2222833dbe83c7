#include "transfer.h"

#include <new>
#include <string_view>

#include "audio_answer.h"
#include "curl_failure.h"
#include "runtime/interrupt.h"

namespace quellora {
namespace {

constexpr long kMaxRedirects = 10;
// Larger reads than libcurl's 16 KiB default: a megabyte of audio or a large page arrives in a
// few reads and body callbacks instead of dozens.
constexpr long kReceiveBufferSize = 256 * 1024;

template <typename Value>
bool Set(CURL* easy, CURLoption option, Value value) {
  return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

bool IsSuccess(int status) {
  return status >= 200 && status <= 299;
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
         Set(easy_, CURLOPT_BUFFERSIZE, kReceiveBufferSize) &&
         Set(easy_, CURLOPT_PROTOCOLS_STR, "http,https") &&
         Set(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") &&
         Set(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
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
  trickle_.emplace(rules_.minimumRate, rules_.rateWindow);
  lastMove_ = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(easy_);
  // Nothing of this run may point into this object once it returns.
  Set(easy_, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
  Set(easy_, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
  Set(easy_, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  Set(easy_, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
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
  return length;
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
