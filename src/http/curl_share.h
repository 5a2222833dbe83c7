// Owner of a libcurl share handle (CURLSH) whose shared data is guarded for use from many
// threads: one mutex per kind of data, taken and released by libcurl's lock callbacks.
#pragma once

#include <curl/curl.h>

#include <array>
#include <initializer_list>
#include <mutex>

namespace quellora {

class CurlShare {
 public:
  /// A share of the given kinds (CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_COOKIE, ...); get() is
  /// nullptr when libcurl could not make it or refused a kind.
  explicit CurlShare(std::initializer_list<curl_lock_data> kinds);
  CurlShare(const CurlShare&) = delete;
  CurlShare& operator=(const CurlShare&) = delete;
  /// Every easy handle must have left the share before.
  ~CurlShare();

  CURLSH* get() const noexcept { return share_; }

 private:
  std::mutex& MutexFor(curl_lock_data data);
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user);
  static void Unlock(CURL*, curl_lock_data data, void* user);

  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

}  // namespace quellora
