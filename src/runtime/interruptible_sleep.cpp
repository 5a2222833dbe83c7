#include "runtime/interruptible_sleep.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "runtime/interrupt.h"

namespace quellora {

bool SleepUnlessInterrupted(std::chrono::milliseconds wait) {
  if (Interrupted()) return false;
  if (wait <= std::chrono::milliseconds(0)) return true;
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  // Nothing notifies this wait but the interrupt token: it ends at the deadline or at the stop.
  woken.wait_until(lock, InterruptToken(), std::chrono::steady_clock::now() + wait,
                   [] { return false; });
  return !Interrupted();
}

}  // namespace quellora
