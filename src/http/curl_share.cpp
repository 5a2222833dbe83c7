/*
 * Builds a libcurl share whose lock callbacks get this object as user data and lock one std::mutex
 * per curl_lock_data kind. The callbacks are registered before the kinds are shared.
 */
#include "curl_share.h"

#include "curl_handle.h"

namespace quellora {

CurlShare::CurlShare(std::initializer_list<curl_lock_data> kinds) {
  CurlGlobalInit();
  share_ = curl_share_init();
  if (share_ == nullptr) return;
  // Once any setopt fails, && skips the remaining calls, and the share is dropped so get() gives
  // nullptr.
  bool ok = curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Lock) == CURLSHE_OK &&
            curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Unlock) == CURLSHE_OK &&
            curl_share_setopt(share_, CURLSHOPT_USERDATA, this) == CURLSHE_OK;
  for (const curl_lock_data kind : kinds) {
    ok = ok && curl_share_setopt(share_, CURLSHOPT_SHARE, kind) == CURLSHE_OK;
  }
  if (!ok) {
    curl_share_cleanup(share_);
    share_ = nullptr;
  }
}

CurlShare::~CurlShare() {
  if (share_ != nullptr) curl_share_cleanup(share_);
}

std::mutex& CurlShare::MutexFor(curl_lock_data data) {
  const auto index = static_cast<std::size_t>(data);
  // A kind past the array's end falls back to mutex 0, so it still gets locked.
  return mutexes_[index < mutexes_.size() ? index : 0];
}

// The requested access mode is ignored, so every lock is exclusive.
void CurlShare::Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<CurlShare*>(user)->MutexFor(data).lock();
}

void CurlShare::Unlock(CURL*, curl_lock_data data, void* user) {
  static_cast<CurlShare*>(user)->MutexFor(data).unlock();
}

}  // namespace quellora
