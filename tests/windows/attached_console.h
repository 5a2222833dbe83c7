// The console the test process is attached to, for the tests of the console seam. Wine gives a
// process a console when it runs on a terminal (script/test-windows runs these tests under
// script(1)); without one the tests skip and say why.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

namespace quellora::testing {

// Why there is no console to test with, or nullptr when there is one.
inline const char* NoConsoleReason() {
  DWORD mode = 0;
  const HANDLE screen =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE) {
    return "the process has no console (Wine gives one only when run on a terminal)";
  }
  const bool usable = ::GetConsoleMode(screen, &mode) != 0;
  ::CloseHandle(screen);
  return usable ? nullptr : "CONOUT$ is not a console screen buffer";
}

// A C stream over the console's screen buffer (CONOUT$) or input (CONIN$), closed at the end.
class ConsoleStream {
 public:
  explicit ConsoleStream(const wchar_t* name) : stream_(::_wfopen(name, L"r+b")) {}
  ConsoleStream(const ConsoleStream&) = delete;
  ConsoleStream& operator=(const ConsoleStream&) = delete;
  ~ConsoleStream() {
    if (stream_ != nullptr) std::fclose(stream_);
  }
  std::FILE* get() const { return stream_; }
  HANDLE handle() const { return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream_))); }

 private:
  std::FILE* stream_;
};

}  // namespace quellora::testing
