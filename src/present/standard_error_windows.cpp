// The Windows side of the progress display's terminal: standard error. On a console the UTF-8
// lines are written as UTF-16 (WriteConsoleW, whatever the console's code page) with the
// console's VT sequences switched on, so the cursor moves as on a Linux terminal; its size is
// the console window's. Redirected, the bytes go as they are.
#include <windows.h>

#include <string>

#include "present/progress_display.h"
#include "runtime/console.h"

namespace quellora {
namespace {

HANDLE StandardErrorHandle() {
  return ::GetStdHandle(STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

class StandardError final : public ProgressTerminal {
 public:
  StandardError() {
    DWORD mode = 0;
    if (IsConsole(handle_) && ::GetConsoleMode(handle_, &mode)) {
      ::SetConsoleMode(handle_, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
  }

  void Write(std::string_view bytes) override {
    // Nowhere to show progress: it is not worth failing the run.
    static_cast<void>(WriteUtf8(stderr, bytes));
  }
  bool IsTerminal() const override { return IsConsole(handle_); }
  int Columns() const override {
    const SMALL_RECT window = Window();
    return window.Right - window.Left + 1;
  }
  int Rows() const override {
    const SMALL_RECT window = Window();
    return window.Bottom - window.Top + 1;
  }

 private:
  SMALL_RECT Window() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(handle_, &info)) return SMALL_RECT{0, 0, -1, -1};
    return info.srWindow;
  }

  HANDLE handle_ = StandardErrorHandle();
};

}  // namespace

std::unique_ptr<ProgressTerminal> StandardErrorTerminal() {
  return std::make_unique<StandardError>();
}

bool StandardErrorIsTerminal() {
  return IsConsole(StandardErrorHandle());
}

}  // namespace quellora
