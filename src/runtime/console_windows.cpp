// The Windows side of runtime/console.h. The console's character set is its output code page
// (GetConsoleOutputCP: 936 on a Chinese Windows, 65001 after `chcp 65001`), or the ANSI code
// page when the process has no console; output redirected to a file or pipe gets the transcript
// in that code page. Code page 936 is taken as the program's own, so its bytes pass unchanged.
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>

#include "runtime/ascii.h"
#include "runtime/codepage.h"
#include "runtime/console.h"
#include "runtime/interrupt.h"

namespace quellora {

// Windows converts whole lines (MultiByteToWideChar has no state to carry a character cut in
// two), so the decoder only remembers the console's character set.
class ConsoleDecoder {
 public:
  explicit ConsoleDecoder(std::string name) : charset(std::move(name)) {}
  std::string charset;
};

Console::Console(std::FILE* in, std::FILE* out, std::string charset, void (*outputFailed)())
    : in_(in), out_(out), charset_(std::move(charset)), outputFailed_(outputFailed) {
  DWORD mode = 0;
  interactive_ =
      out_ != nullptr &&
      ::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(out_))), &mode) != 0;
  passThrough_ = EqualsIgnoringAsciiCase(charset_, kProgramCodePage) ||
                 ConvertStrict({}, charset_, kProgramCodePage) == std::nullopt;
  if (!passThrough_) decoder_ = std::make_unique<ConsoleDecoder>(charset_);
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

}  // namespace quellora
