// The Windows side of the progress display's terminal: standard error. On a console the UTF-8
// lines are written as UTF-16 (WriteConsoleW, whatever the console's code page) with the
// console's VT sequences switched on, so the cursor moves as on a Linux terminal; its size is
// the console window's. Redirected, the bytes go as they are.
#include <windows.h>

#include <string>

#include "present/progress_display.h"
#include "runtime/codepage.h"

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
    if (IsConsole(handle_)) {
      const std::string wide = ConvertLenient(bytes, "UTF-8", "UTF-16LE");
      std::wstring text(wide.size() / 2, L'\0');
      for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<wchar_t>(static_cast<unsigned char>(wide[2 * i]) |
                                       (static_cast<unsigned char>(wide[2 * i + 1]) << 8));
      }
      DWORD written = 0;
      ::WriteConsoleW(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
      return;
    }
    while (!bytes.empty()) {
      DWORD written = 0;
      const auto piece = static_cast<DWORD>(bytes.size() > 1u << 20 ? 1u << 20 : bytes.size());
      // Nowhere to show progress: it is not worth failing the run.
      if (!::WriteFile(handle_, bytes.data(), piece, &written, nullptr) || written == 0) return;
      bytes.remove_prefix(written);
    }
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
