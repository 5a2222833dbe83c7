// The rules every network transfer of the program obeys, defined once for both of its HTTP
// paths (WebFetch for pages and JSON, the streaming download for audio files): how much of an
// answer may be held or written, how slow a transfer may become before it is abandoned, how
// long connecting may take, and the network settings of the run (its proxy, its cookie store,
// its audio rate cap). The program sets them once before its first request; tests replace the
// values with SetTransferPolicy, or hand their own to an AudioClient.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "http/cookie_jar.h"
#include "http/rate_limiter.h"

namespace quellora {

struct TransferPolicy {
  /// Most body bytes of an answer held in memory (a page, a JSON text, HttpReadFile). A longer
  /// body, or a Content-Length above it, fails the transfer; no more is read.
  std::int64_t memoryLimit = std::int64_t{64} << 20;
  /// Most body bytes of an audio file streamed to disk; beyond it the download fails.
  std::int64_t fileLimit = std::int64_t{4} << 30;
  /// A transfer that moves fewer than minimumRate bytes per second, averaged over rateWindow,
  /// is stalled and abandoned. Never judged before rateWindow has passed since the start; a
  /// rate or window of 0 switches the rule off.
  std::int64_t minimumRate = 1024;
  std::chrono::milliseconds rateWindow{std::chrono::seconds(60)};
  /// Longest time to establish the audio download's connection (WebFetch bounds its connecting
  /// by its own time-out).
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
  /// The proxy of every transfer (--proxy: "host:port" or "scheme://host:port"), used for every
  /// host whatever no_proxy says. Empty: each connection follows the environment's proxy
  /// variables as libcurl reads them (http_proxy, https_proxy, all_proxy, no_proxy and their
  /// upper-case forms but HTTP_PROXY).
  std::string proxy;
  /// How the audio downloads use connections. False: each download is an HTTP/1.0 request on a
  /// connection of its own, closed after its answer. True: HTTP/1.1, and the handle a download
  /// runs on keeps its connection alive for its next download from the same host, so a run opens
  /// at most as many connections to a host as it runs downloads at once.
  bool audioKeepsConnections = false;
  /// The run's cookie store (--cookies), which every transfer uses: pages, descriptions and
  /// audio send its cookies and keep those the answers set. nullptr: none, no cookie is sent or
  /// kept (WebRequest::cookies aside).
  std::shared_ptr<const CookieJar> cookies;
  /// The shared cap of every audio download (--limit-rate); pages and descriptions are not held
  /// back. nullptr: none.
  std::shared_ptr<RateLimiter> audioRate;
};

/// Replaces the limits for every later transfer (tests shorten them). Thread-safe.
void SetTransferPolicy(const TransferPolicy& policy);
/// The limits in force. Thread-safe.
TransferPolicy GetTransferPolicy();

/// A byte count for messages: "64 MiB", "4 GiB", "1 KiB" for whole multiples, else "1000 bytes".
std::string FormatByteCount(std::int64_t bytes);
/// A duration for messages: "60 s" for whole seconds, else "1500 ms".
std::string FormatDuration(std::chrono::milliseconds duration);

/// The reason a download too large for limit gives: "larger than 4 GiB".
std::string TooLargeReason(std::int64_t limit);
/// The reason a stalled download gives: "stalled: less than 1 KiB/s for 60 s".
std::string StalledReason(const TransferPolicy& policy);

}  // namespace quellora
