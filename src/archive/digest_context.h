// The SHA-256 of a stream of bytes, behind a seam: OpenSSL's libcrypto on Linux
// (digest_context_openssl.cpp), Windows CNG's BCryptHash on Windows (digest_context_windows.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace quellora {

class DigestContext {
 public:
  /// A SHA-256 of the bytes given to Update. Check the bool conversion (false when the system
  /// could not make a digest context).
  DigestContext() noexcept;
  DigestContext(const DigestContext&) = delete;
  DigestContext& operator=(const DigestContext&) = delete;
  ~DigestContext();

  explicit operator bool() const noexcept { return state_ != nullptr; }
  /// Adds bytes to the digest; false when the digest failed.
  bool Update(const void* data, std::size_t size) noexcept;
  /// The digest of everything given; false when it failed. Call once, last.
  bool Finish(std::array<unsigned char, 32>& digest) noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quellora
