// The Windows side of runtime/memory_advice.h: Windows has no advice for transparent huge pages,
// so large buffers stay as the allocator made them.
#include "runtime/memory_advice.h"

namespace quellora {

void AdviseHugePages(void* data, std::size_t size) noexcept {
  static_cast<void>(data);
  static_cast<void>(size);
}

}  // namespace quellora
