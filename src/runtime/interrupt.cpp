#include "runtime/interrupt.h"

#include <atomic>
#include <cerrno>
#include <mutex>

#include "interrupt_record.h"

namespace quellora {
namespace {

std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
// Set by StopRun: the run stops without a signal.
std::atomic<bool> stoppedWithoutSignal{false};

// Both live until the process ends and are never destroyed: the thread that turns a signal into
// a stop request may still be running while static objects are destroyed at exit.
std::mutex& SourceMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::stop_source& Source() {
  static auto* source = new std::stop_source;
  return *source;
}

}  // namespace

void RequestInterruptStop() {
  std::lock_guard lock(SourceMutex());
  Source().request_stop();
}

bool RecordInterrupt(int signal) noexcept {
  int none = 0;
  return receivedSignal.compare_exchange_strong(none, signal);
}

int InterruptExitCode(int signal) noexcept {
  return 128 + signal;
}

int InterruptSignal() noexcept {
  return receivedSignal.load(std::memory_order_relaxed);
}

bool Interrupted() noexcept {
  return InterruptSignal() != 0 || stoppedWithoutSignal.load(std::memory_order_relaxed);
}

void StopRun() noexcept {
  stoppedWithoutSignal.store(true, std::memory_order_relaxed);
  RequestInterruptStop();
}

void SetInterruptSignal(int signal) noexcept {
  receivedSignal.store(signal, std::memory_order_relaxed);
  if (signal == 0) stoppedWithoutSignal.store(false, std::memory_order_relaxed);
  std::lock_guard lock(SourceMutex());
  if (signal != 0) {
    Source().request_stop();
  } else if (Source().stop_requested()) {
    Source() = std::stop_source();
  }
}

std::stop_token InterruptToken() {
  std::lock_guard lock(SourceMutex());
  return Source().get_token();
}

}  // namespace quellora
