// The POSIX side of the progress display's terminal: standard error, its size from the
// terminal driver.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "present/progress_display.h"

namespace quellora {
namespace {

class StandardError final : public ProgressTerminal {
 public:
  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;  // nowhere to show progress: it is not worth failing the run
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  bool IsTerminal() const override { return StandardErrorIsTerminal(); }
  int Columns() const override { return Size().ws_col; }
  int Rows() const override { return Size().ws_row; }

 private:
  static winsize Size() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) size = {};
    return size;
  }
};

}  // namespace

std::unique_ptr<ProgressTerminal> StandardErrorTerminal() {
  return std::make_unique<StandardError>();
}

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace quellora
