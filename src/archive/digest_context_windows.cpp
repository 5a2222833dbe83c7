// The Windows side of digest_context.h: Windows CNG (bcrypt.dll), which every Windows since
// Vista has, so the program needs no cryptography library of its own.
#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <new>

#include "digest_context.h"

namespace quellora {

struct DigestContext::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) ::BCryptDestroyHash(hash);
    if (algorithm != nullptr) ::BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

DigestContext::DigestContext() noexcept {
  std::unique_ptr<State> state(new (std::nothrow) State);
  if (!state) return;
  if (!BCRYPT_SUCCESS(
          ::BCryptOpenAlgorithmProvider(&state->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    return;
  }
  if (!BCRYPT_SUCCESS(
          ::BCryptCreateHash(state->algorithm, &state->hash, nullptr, 0, nullptr, 0, 0))) {
    return;
  }
  state_ = std::move(state);
}

DigestContext::~DigestContext() = default;

bool DigestContext::Update(const void* data, std::size_t size) noexcept {
  if (!state_) return false;
  auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));  // CNG does not write it
  while (size > 0) {
    const ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    if (!BCRYPT_SUCCESS(::BCryptHashData(state_->hash, bytes, piece, 0))) return false;
    bytes += piece;
    size -= piece;
  }
  return true;
}

bool DigestContext::Finish(std::array<unsigned char, 32>& digest) noexcept {
  return state_ && BCRYPT_SUCCESS(::BCryptFinishHash(state_->hash, digest.data(),
                                                     static_cast<ULONG>(digest.size()), 0));
}

}  // namespace quellora
