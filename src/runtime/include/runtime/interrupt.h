// Stopping a run on SIGINT or SIGTERM, or when standard output can no longer be written,
// without leaving anything half done.
//
// The handler only records the signal and wakes a watcher thread, which requests stop on the
// interrupt token: every wait of the program (condition waits, retry pauses, host gates) watches
// that one token and returns at once. Transfers look at the flag in their progress callbacks
// (called at least once a second, also while a server is silent) and end with an "interrupted"
// failure; their temporary files go with them. The workflow starts nothing new once it is set,
// and main ends the process with 128 + the signal number. A second signal of either kind ends the
// process at once (the default action). StopRun stops a run the same way without a signal.
#pragma once

#include <signal.h>

#include <stop_token>

namespace quellora {

/// Exit code of a run stopped by signal: 128 + the signal number (130 for SIGINT, 143 for
/// SIGTERM).
int InterruptExitCode(int signal) noexcept;

/// Installs the handlers for SIGINT and SIGTERM. Blocking reads are not restarted after a
/// signal, so a prompt waiting for input returns.
void InstallInterruptHandlers();

/// The first signal received since start (or the last SetInterruptSignal(0)), 0 when none. Safe
/// from any thread.
int InterruptSignal() noexcept;

/// Whether the run is being stopped: a signal arrived or StopRun was called. Safe from any thread.
bool Interrupted() noexcept;

/// Stops the run as a signal does, for a failure that leaves it nothing worth doing (standard
/// output can no longer be written): Interrupted() is true and stop is requested on the token,
/// while InterruptSignal() stays 0 (a signal that arrives later is still recorded, and is then
/// the first). Safe from any thread; not from a signal handler.
void StopRun() noexcept;

/// Records signal as if it had arrived (tests), or with 0 forgets it and any StopRun (tests,
/// while no other thread waits: the token starts afresh).
void SetInterruptSignal(int signal) noexcept;

/// The token on which stop is requested once an interrupt arrives. Wait on a
/// std::condition_variable_any with it (cv.wait(lock, InterruptToken(), predicate)), so the wait
/// ends at the interrupt without polling. Safe from any thread.
std::stop_token InterruptToken();

/// Blocks SIGINT and SIGTERM in the calling thread while it lives, so that threads started
/// meanwhile inherit the blocked mask and the signals go to the main thread; the mask before is
/// restored on destruction.
class InterruptsBlocked {
 public:
  InterruptsBlocked() noexcept;
  InterruptsBlocked(const InterruptsBlocked&) = delete;
  InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;
  ~InterruptsBlocked();

  /// Room for the thread's signal mask before (a sigset_t on POSIX; Windows has no signal
  /// masks and keeps nothing in it).
  struct Mask {
    alignas(8) unsigned char bytes[128];
  };

 private:
  Mask previous_;
};

}  // namespace quellora
