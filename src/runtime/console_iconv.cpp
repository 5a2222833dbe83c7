// The POSIX side of runtime/console.h: the console speaks the locale's character set, which
// iconv converts from and to.
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <utility>

#include "runtime/ascii.h"
#include "runtime/codepage.h"
#include "runtime/console.h"
#include "runtime/iconv_handle.h"
#include "runtime/interrupt.h"

namespace quellora {

// The converter from the console's character set to the program's code page.
class ConsoleDecoder {
 public:
  explicit ConsoleDecoder(IconvHandle opened) : handle(std::move(opened)) {}
  IconvHandle handle;
};

namespace {

// U+FFFD in GB18030: what an input byte that does not convert becomes.
constexpr std::string_view kReplacementCharacter = "\x84\x31\xA4\x37";

}  // namespace

Console::Console(std::FILE* in, std::FILE* out, std::string charset, void (*outputFailed)())
    : in_(in), out_(out), charset_(std::move(charset)), outputFailed_(outputFailed) {
  interactive_ = out_ != nullptr && isatty(fileno(out_));
  passThrough_ = EqualsIgnoringAsciiCase(charset_, kProgramCodePage);
  if (!passThrough_) {
    decoder_ = std::make_unique<ConsoleDecoder>(IconvHandle(kProgramCodePage, charset_));
    // A character set iconv does not know: bytes go through unchanged.
    if (!decoder_->handle.valid()) {
      decoder_.reset();
      passThrough_ = true;
    }
  }
}

Console::Console(Console&&) noexcept = default;
Console::~Console() = default;

void Console::Decode(bool final) {
  if (passThrough_) {
    pending_ += raw_;
    raw_.clear();
    return;
  }
  char* input = raw_.data();
  std::size_t inputLeft = raw_.size();
  char buffer[4096];
  while (inputLeft > 0) {
    char* output = buffer;
    std::size_t outputLeft = sizeof buffer;
    const std::size_t rc = iconv(decoder_->handle.get(), &input, &inputLeft, &output, &outputLeft);
    const int error = errno;
    pending_.append(buffer, static_cast<std::size_t>(output - buffer));
    if (rc != static_cast<std::size_t>(-1) || error == E2BIG) continue;
    if (error == EINVAL && !final) break;  // an incomplete character waits for its rest
    // A byte that does not convert (or is cut off by the end of input) is replaced, not lost.
    pending_ += kReplacementCharacter;
    ++input;
    --inputLeft;
    iconv(decoder_->handle.get(), nullptr, nullptr, nullptr, nullptr);
  }
  raw_.erase(0, static_cast<std::size_t>(input - raw_.data()));
}

bool Console::WriteOut(std::string_view text) {
  return WriteStream(text);
}

void Console::ReadMore() {
  ReadStream();
}

Console& StandardConsole() {
  static Console console = [] {
    std::setlocale(LC_CTYPE, "");
    return Console(stdin, stdout, ConsoleCharsetFor(nl_langinfo(CODESET)), &StopRun);
  }();
  return console;
}

Text ConsoleLineFrom(std::string_view typed) {
  return StandardConsole().LineFrom(typed);
}

bool WriteUtf8(std::FILE* stream, std::string_view utf8) {
  return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size() &&
         std::fflush(stream) == 0;
}

}  // namespace quellora
