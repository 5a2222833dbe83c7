/*
 * Computes a file's SHA-256 as 64 lower-case hex digits by reading it in 64 KiB blocks through a
 * DigestContext. A failure to open, read, make or finish the digest gives std::nullopt instead of
 * a partial answer.
 */
#include "archive/file_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "digest_context.h"
#include "runtime/file_calls.h"
#include "runtime/file_descriptor.h"

namespace quellora {
namespace {

constexpr std::size_t kBlockSize = 1 << 16;

}  // namespace

std::optional<std::string> FileSha256Hex(const std::filesystem::path& file) {
  const FileDescriptor input(OpenFile(file, O_RDONLY));
  if (!input) return std::nullopt;
  DigestContext context;
  if (!context) return std::nullopt;
  std::vector<unsigned char> block(kBlockSize);
  for (;;) {
    const auto got = read(input.get(), block.data(), static_cast<unsigned>(block.size()));
    // A read cut short by a signal is tried again; any other error ends with std::nullopt, and 0
    // bytes marks the end of the file.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    if (!context.Update(block.data(), static_cast<std::size_t>(got))) return std::nullopt;
  }
  std::array<unsigned char, 32> digest{};
  if (!context.Finish(digest)) return std::nullopt;
  const std::size_t length = digest.size();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (std::size_t i = 0; i < length; ++i) {
    // Each byte gives two digits, high half first: 0xA7 gives "a" then "7".
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0F]);
  }
  return hex;
}

}  // namespace quellora
