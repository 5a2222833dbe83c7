#include <pthread.h>
#include <signal.h>

#include <chrono>

#include "stop_signals.h"

namespace quellora::demo {
namespace {

// The signals that stop the service, blocked in every thread of the process.
sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

StopOnSignals::StopOnSignals(httplib::Server& server) : server_(server) {
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  thread_ = std::thread([this] { Watch(); });
}

StopOnSignals::~StopOnSignals() {
  finished_ = true;
  // Wakes the thread if it still waits; the signal is blocked everywhere, so it only ends sigwait.
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
}

void StopOnSignals::Watch() {
  const sigset_t signals = StopSignals();
  int received = 0;
  sigwait(&signals, &received);
  while (!finished_ && !server_.is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  server_.stop();
}

}  // namespace quellora::demo
