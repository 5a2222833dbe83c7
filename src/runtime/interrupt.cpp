#include "runtime/interrupt.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace quellora {
namespace {

std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
// Set by StopRun: the run stops without a signal.
std::atomic<bool> stoppedWithoutSignal{false};

// The pipe through which the handler wakes the watcher thread (write end is async-signal-safe).
int wakeRead = -1;
int wakeWrite = -1;

std::mutex& SourceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::stop_source& Source() {
  static std::stop_source source;
  return source;
}

void RequestStop() {
  std::lock_guard lock(SourceMutex());
  Source().request_stop();
}

// Waits for the handler's bytes and wakes every wait watching the token at each. Runs with SIGINT
// and SIGTERM blocked, so the signals stay with the main thread.
void Watch() {
  char byte = 0;
  for (;;) {
    const ssize_t n = ::read(wakeRead, &byte, 1);
    if (n == 1) {
      RequestStop();
    } else if (n == 0 || errno != EINTR) {
      return;
    }
  }
}

void StartWatcher() {
  if (wakeWrite >= 0) return;  // one watcher for the process
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  wakeRead = fds[0];
  wakeWrite = fds[1];
  const InterruptsBlocked blocked;
  std::thread(&Watch).detach();
}

// Puts an empty input in place of standard input. A read already waiting returns at once (no
// SA_RESTART); one that was about to start, because the signal came between a prompt and its
// read, meets end of input instead of waiting for a line that nobody will type. Only
// async-signal-safe calls.
void EndInput() {
  const int empty = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (empty < 0) return;
  ::dup2(empty, STDIN_FILENO);
  ::close(empty);
}

extern "C" void OnInterrupt(int signal) {
  const int savedErrno = errno;
  int none = 0;
  if (receivedSignal.compare_exchange_strong(none, signal)) {
    EndInput();
    if (wakeWrite >= 0) {
      const char byte = 1;
      [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
    }
    errno = savedErrno;
    return;
  }
  // A second signal: the user insists. End the process at once, as the signal would have.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void Install(int signal) {
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read waiting at a prompt returns.
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
}

}  // namespace

int InterruptExitCode(int signal) noexcept {
  return 128 + signal;
}

void InstallInterruptHandlers() {
  StartWatcher();
  Install(SIGINT);
  Install(SIGTERM);
}

int InterruptSignal() noexcept {
  return receivedSignal.load(std::memory_order_relaxed);
}

bool Interrupted() noexcept {
  return InterruptSignal() != 0 || stoppedWithoutSignal.load(std::memory_order_relaxed);
}

void StopRun() noexcept {
  stoppedWithoutSignal.store(true, std::memory_order_relaxed);
  RequestStop();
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

InterruptsBlocked::InterruptsBlocked() noexcept {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
}

InterruptsBlocked::~InterruptsBlocked() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace quellora
