// The Windows side of stop_signals.h: a console control handler.
// stop_signals.h brings in httplib.h, which needs winsock2.h before windows.h.
#include <winsock2.h>
// After winsock2.h.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "stop_signals.h"

namespace quellora::demo {
namespace {

// Ctrl+C, Ctrl+Break or the console closing: set by the control handler, which Windows runs on
// a thread of its own, and waited for by the watching thread.
std::mutex stopMutex;
std::condition_variable stopChanged;
bool stopAsked = false;

void Ask() {
  {
    std::lock_guard lock(stopMutex);
    stopAsked = true;
  }
  stopChanged.notify_all();
}

BOOL WINAPI OnConsoleControl(DWORD) {
  Ask();
  return TRUE;
}

}  // namespace

StopOnSignals::StopOnSignals(httplib::Server& server) : server_(server) {
  ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
  thread_ = std::thread([this] { Watch(); });
}

StopOnSignals::~StopOnSignals() {
  finished_ = true;
  Ask();
  thread_.join();
  ::SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
}

void StopOnSignals::Watch() {
  {
    std::unique_lock lock(stopMutex);
    stopChanged.wait(lock, [] { return stopAsked; });
  }
  while (!finished_ && !server_.is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  server_.stop();
}

}  // namespace quellora::demo
