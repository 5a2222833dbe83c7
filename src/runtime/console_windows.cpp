// The Windows side of runtime/console.h. The console's character set is its output code page
// (GetConsoleOutputCP: 936 on a Chinese Windows, 65001 after `chcp 65001`), or the ANSI code
// page when the process has no console; output redirected to a file or pipe gets the transcript
// in that code page. Code page 936 is taken as the program's own, so its bytes pass unchanged.
//
// A stream that is a console itself (GetConsoleMode succeeds on its handle) is not written or
// read as bytes: the text goes to the screen as UTF-16 (WriteConsoleW) and typed lines come as
// UTF-16 (ReadConsoleW), so Chinese shows and reads right whatever the console's code pages.
// Messages to standard error (UTF-8) go to a console the same way; redirected, as UTF-8 bytes.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "runtime/ascii.h"
#include "runtime/codepage.h"
#include "runtime/console.h"
#include "runtime/interrupt.h"

namespace quellora {

// Windows converts whole lines (MultiByteToWideChar has no state to carry a character cut in
// two), so the decoder remembers the console's character set, and the console handles of the
// two streams (null for a stream that is redirected).
class ConsoleDecoder {
 public:
  explicit ConsoleDecoder(std::string name) : charset(std::move(name)) {}
  std::string charset;
  HANDLE screen = nullptr;    // out's console screen buffer
  HANDLE keyboard = nullptr;  // in's console input
  std::wstring carried;       // the first half of a surrogate pair that ended a read
};

namespace {

// Units read from the console at a time.
constexpr DWORD kReadUnits = 1024;
// Units written to the console with one call.
constexpr std::size_t kWriteUnits = 8192;
// What Ctrl+Z at the start of a line gives: the console's end of input.
constexpr wchar_t kEndOfInput = 0x1A;

// The stream's console handle, or null when the stream is not a console.
HANDLE ConsoleHandleOf(std::FILE* stream) {
  if (stream == nullptr) return nullptr;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || ::GetConsoleMode(handle, &mode) == 0) return nullptr;
  return handle;
}

bool IsHighSurrogate(wchar_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool WriteScreenUnits(HANDLE screen, std::wstring_view left) {
  while (!left.empty()) {
    DWORD written = 0;
    const auto units = static_cast<DWORD>(std::min(left.size(), kWriteUnits));
    if (::WriteConsoleW(screen, left.data(), units, &written, nullptr) == 0 || written == 0) {
      errno = EIO;
      return false;
    }
    left.remove_prefix(written);
  }
  return true;
}

bool WriteScreen(HANDLE screen, std::string_view text) {
  const std::u16string units = ToUtf16(text);
  return WriteScreenUnits(screen, std::wstring(units.begin(), units.end()));
}

}  // namespace

Console::Console(std::FILE* in, std::FILE* out, std::string charset, void (*outputFailed)())
    : in_(in), out_(out), charset_(std::move(charset)), outputFailed_(outputFailed) {
  decoder_ = std::make_unique<ConsoleDecoder>(charset_);
  decoder_->screen = ConsoleHandleOf(out_);
  decoder_->keyboard = ConsoleHandleOf(in_);
  interactive_ = decoder_->screen != nullptr;
  passThrough_ = EqualsIgnoringAsciiCase(charset_, kProgramCodePage) ||
                 ConvertStrict({}, charset_, kProgramCodePage) == std::nullopt;
}

Console::Console(Console&&) noexcept = default;
Console::~Console() = default;

void Console::Decode(bool final) {
  if (passThrough_) {
    pending_ += raw_;
    raw_.clear();
    return;
  }
  // Up to the last line feed, or all at the end: never a character cut in two.
  const std::size_t lineEnd = raw_.rfind('\n');
  const std::size_t whole = final ? raw_.size() : lineEnd == std::string::npos ? 0 : lineEnd + 1;
  if (whole == 0) return;
  pending_ +=
      ConvertLenient(std::string_view(raw_).substr(0, whole), decoder_->charset, kProgramCodePage);
  raw_.erase(0, whole);
}

bool Console::WriteOut(std::string_view text) {
  if (decoder_->screen == nullptr) return WriteStream(text);
  // Whatever other code left in the stream's buffer goes first, so the order stays.
  errno = 0;
  if (std::fflush(out_) != 0) return false;
  return WriteScreen(decoder_->screen, text);
}

// From a console: what ReadConsoleW gives (a line, or the part of one that fits), converted to
// the program's code page. A failed or empty read (a cancelled one after Ctrl+C) and Ctrl+Z at
// the start of a line are the end of input.
void Console::ReadMore() {
  if (decoder_->keyboard == nullptr) {
    ReadStream();
    return;
  }
  wchar_t buffer[kReadUnits];
  DWORD units = 0;
  if (::ReadConsoleW(decoder_->keyboard, buffer, kReadUnits, &units, nullptr) == 0 || units == 0) {
    ended_ = true;
    return;
  }
  std::wstring wide = std::exchange(decoder_->carried, std::wstring());
  const bool lineStart = wide.empty() && (pending_.empty() || pending_.back() == '\n');
  wide.append(buffer, units);
  if (lineStart && wide.front() == kEndOfInput) {
    ended_ = true;
    return;
  }
  if (IsHighSurrogate(wide.back())) {
    decoder_->carried = wide.back();
    wide.pop_back();
  }
  pending_ += FromUtf16(std::u16string(wide.begin(), wide.end()));
}

Console& StandardConsole() {
  static Console console = [] {
    UINT page = ::GetConsoleOutputCP();
    if (page == 0) page = ::GetACP();
    const std::string charset = page == 936 ? std::string("GBK") : "CP" + std::to_string(page);
    return Console(stdin, stdout, ConsoleCharsetFor(charset), &StopRun);
  }();
  return console;
}

// Command-line arguments come from the wide command line as UTF-8 (ProgramArguments).
Text ConsoleLineFrom(std::string_view typed) {
  static const Console arguments(nullptr, nullptr, "UTF-8");
  return arguments.LineFrom(typed);
}

bool WriteUtf8(std::FILE* stream, std::string_view utf8) {
  const HANDLE screen = ConsoleHandleOf(stream);
  if (screen == nullptr) {
    return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size() &&
           std::fflush(stream) == 0;
  }
  if (std::fflush(stream) != 0) return false;
  const std::u16string units = Utf8ToUtf16(utf8);
  return WriteScreenUnits(screen, std::wstring(units.begin(), units.end()));
}

}  // namespace quellora
