// The POSIX side of runtime/interrupt.h: signal handlers that record the signal and wake a
// watcher thread through a pipe.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <thread>

#include "interrupt_record.h"
#include "runtime/interrupt.h"

namespace quellora {
namespace {

// The pipe through which the handler wakes the watcher thread (write end is async-signal-safe).
int wakeRead = -1;
int wakeWrite = -1;

// Waits for the handler's bytes and wakes every wait watching the token at each. Runs with SIGINT
// and SIGTERM blocked, so the signals stay with the main thread.
void Watch() {
  char byte = 0;
  for (;;) {
    const ssize_t n = ::read(wakeRead, &byte, 1);
    if (n == 1) {
      RequestInterruptStop();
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
  if (RecordInterrupt(signal)) {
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

void InstallInterruptHandlers() {
  StartWatcher();
  Install(SIGINT);
  Install(SIGTERM);
}

static_assert(sizeof(sigset_t) <= sizeof(InterruptsBlocked::Mask) &&
                  alignof(sigset_t) <= alignof(InterruptsBlocked::Mask),
              "InterruptsBlocked keeps a sigset_t");

InterruptsBlocked::InterruptsBlocked() noexcept {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, new (previous_.bytes) sigset_t{});
}

InterruptsBlocked::~InterruptsBlocked() {
  pthread_sigmask(SIG_SETMASK, std::launder(reinterpret_cast<sigset_t*>(previous_.bytes)), nullptr);
}

}  // namespace quellora
