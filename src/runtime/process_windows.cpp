// The Windows side of the process frame (runtime/process.h).
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "runtime/process.h"

namespace quellora {

// Windows has no SIGPIPE: a write to a closed pipe fails with an error the writer handles.
void IgnoreBrokenPipeSignal() noexcept {}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(length > 0 ? static_cast<std::size_t>(length) : 1u, '\0');
    if (length > 0) {
      ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8.data(), length, nullptr, nullptr);
    }
    utf8.pop_back();  // the terminating NUL
    arguments.push_back(std::move(utf8));
  }
  ::LocalFree(wide);
  return arguments;
}

void UseBinaryStandardStreams() noexcept {
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

void RuntimeInit() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return;
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    if (name.size() > (1u << 16)) return;
    name.resize(name.size() * 2);
  }
  std::error_code error;
  std::filesystem::current_path(std::filesystem::path(name).parent_path(), error);
}

void RunMessageLoop() {}

}  // namespace quellora
