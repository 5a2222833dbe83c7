// Move-only owner of an OpenSSL message-digest context (libcrypto's EVP_MD_CTX).
#pragma once

#include <openssl/evp.h>

#include <utility>

namespace quellora {

class DigestContext {
 public:
  /// Allocates a context; check the bool conversion (false when out of memory).
  DigestContext() noexcept : context_(EVP_MD_CTX_new()) {}
  DigestContext(const DigestContext&) = delete;
  DigestContext& operator=(const DigestContext&) = delete;
  DigestContext(DigestContext&& other) noexcept
      : context_(std::exchange(other.context_, nullptr)) {}
  DigestContext& operator=(DigestContext&& other) noexcept {
    if (this != &other) {
      EVP_MD_CTX_free(context_);
      context_ = std::exchange(other.context_, nullptr);
    }
    return *this;
  }
  ~DigestContext() { EVP_MD_CTX_free(context_); }

  EVP_MD_CTX* get() const noexcept { return context_; }
  explicit operator bool() const noexcept { return context_ != nullptr; }

 private:
  EVP_MD_CTX* context_;
};

}  // namespace quellora
