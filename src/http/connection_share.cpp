/*
 * Holds the process-wide shared libcurl connection cache, made on first use, and a relaxed atomic
 * count of connections to keep, which defaults to 4 and is never below 1.
 */
#include "http/connection_share.h"

#include <atomic>

#include "connection_cache.h"
#include "curl_share.h"

namespace quellora {
namespace {

constexpr long kDefaultKeptConnections = 4;

std::atomic<long> keptConnections{kDefaultKeptConnections};

}  // namespace

CURLSH* SharedConnectionCache() {
  static CurlShare share({CURL_LOCK_DATA_CONNECT});
  return share.get();
}

long KeptConnections() noexcept {
  return keptConnections.load(std::memory_order_relaxed);
}

void SetKeptConnections(long count) noexcept {
  keptConnections.store(count < 1 ? 1 : count, std::memory_order_relaxed);
}

}  // namespace quellora
