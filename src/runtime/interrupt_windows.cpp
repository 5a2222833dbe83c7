// The Windows side of runtime/interrupt.h. Ctrl+C, Ctrl+Break and closing the console window
// (or logging off, or shutting down) reach a console control handler, which Windows runs on a
// thread of its own; each counts as SIGINT, so the run stops as on Linux and exits with 130.
#include <windows.h>

#include <csignal>

#include "interrupt_record.h"
#include "runtime/interrupt.h"

namespace quellora {
namespace {

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (!RecordInterrupt(SIGINT)) {
    // A second interrupt: the user insists. End at once, as the default handler would.
    return FALSE;
  }
  // A prompt waiting for a line returns: its read is cancelled and meets end of input.
  ::CancelIoEx(::GetStdHandle(STD_INPUT_HANDLE), nullptr);
  RequestInterruptStop();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // Windows ends the process as soon as this handler returns: it waits here, while the run
    // stops and main returns, which ends the process with the run's exit code.
    ::Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

void InstallInterruptHandlers() {
  ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

// Windows has no signal masks: console control events never interrupt a thread.
InterruptsBlocked::InterruptsBlocked() noexcept : previous_{} {}

InterruptsBlocked::~InterruptsBlocked() = default;

}  // namespace quellora
