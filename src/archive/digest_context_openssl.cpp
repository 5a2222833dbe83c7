// The Linux side of digest_context.h: OpenSSL's EVP interface.
#include <openssl/evp.h>

#include <new>

#include "digest_context.h"

namespace quellora {

// Owns the EVP context; the destructor frees it whenever state_ is reset or the DigestContext is
// destroyed.
struct DigestContext::State {
  EVP_MD_CTX* context;
  ~State() { EVP_MD_CTX_free(context); }
};

DigestContext::DigestContext() noexcept {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr) return;
  if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(context);
    return;
  }
  // If allocating State fails, nothing owns context yet, so it is freed by hand and state_ stays
  // null.
  state_.reset(new (std::nothrow) State{context});
  if (!state_) EVP_MD_CTX_free(context);
}

DigestContext::~DigestContext() = default;

bool DigestContext::Update(const void* data, std::size_t size) noexcept {
  return state_ && EVP_DigestUpdate(state_->context, data, size) == 1;
}

bool DigestContext::Finish(std::array<unsigned char, 32>& digest) noexcept {
  unsigned int length = 0;
  // SHA-256 gives 32 bytes; any other length counts as failure.
  return state_ && EVP_DigestFinal_ex(state_->context, digest.data(), &length) == 1 &&
         length == digest.size();
}

}  // namespace quellora
