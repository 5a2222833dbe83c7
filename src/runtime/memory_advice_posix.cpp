/*
 * Advises the kernel to use transparent huge pages for buffers of at least 4 MiB, covering only
 * the whole pages inside them.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "runtime/memory_advice.h"

namespace quellora {

void AdviseHugePages(void* data, std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
  constexpr std::size_t kWorthwhile = std::size_t{4} << 20;
  if (data == nullptr || size < kWorthwhile) return;
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return;
  const auto page = static_cast<std::uintptr_t>(pageSize);
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Start rounds up, end down, to page bounds: with 4096-byte pages, 0x1010 plus 0x500000 gives
  // 0x2000 to 0x501000.
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + size) / page * page;
  if (last > first) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace quellora
