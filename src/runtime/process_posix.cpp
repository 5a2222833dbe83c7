// The POSIX side of the process frame (runtime/process.h).
#include <signal.h>

#include <filesystem>
#include <system_error>

#include "runtime/process.h"

namespace quellora {

void IgnoreBrokenPipeSignal() noexcept {
  ::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // Arguments are taken byte for byte as given.
  return std::vector<std::string>(argv, argv + argc);
}

void UseBinaryStandardStreams() noexcept {}

void RuntimeInit() {
  std::error_code error;
  // Moves the working directory to the executable's folder via /proc/self/exe; when that link
  // can't be read, the directory stays as it was.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) std::filesystem::current_path(exe.parent_path(), error);
}

void RunMessageLoop() {}

}  // namespace quellora
