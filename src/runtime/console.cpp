#include "runtime/console.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <utility>

#include "runtime/ascii.h"
#include "runtime/char_length.h"
#include "runtime/codepage.h"
#include "runtime/interrupt.h"

namespace quellora {
namespace {

// Input is taken from the stream in chunks of at most this many bytes.
constexpr std::size_t kReadChunk = 1024;

// The longest prefix of text, at most limit bytes, that ends on a character boundary.
std::size_t CutAtCharacter(std::string_view text, std::size_t limit) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::size_t length = Gb18030CharLength(text, offset);
    if (offset + length > limit) break;
    offset += length;
  }
  return offset;
}

}  // namespace

std::string ConsoleCharsetFor(std::string_view codeset) {
  const auto is = [codeset](std::string_view name) {
    return EqualsIgnoringAsciiCase(codeset, name);
  };
  if (codeset.empty() || is("ANSI_X3.4-1968") || is("ASCII") || is("US-ASCII") || is("POSIX") ||
      is("C")) {
    return "UTF-8";
  }
  if (is("GBK") || is("GB18030") || is("CP936")) return kProgramCodePage;
  return std::string(codeset);
}

bool Console::Write(std::string_view text) {
  if (error_ != 0) return false;
  if (text.empty()) return true;
  if (!WriteOut(text)) return OutputFailed();
  if (interactive_) return Flush();
  return true;
}

bool Console::WriteStream(std::string_view text) {
  std::string converted;
  if (!passThrough_) {
    converted = ConvertLenient(text, kProgramCodePage, charset_);
    text = converted;
  }
  // The stream's buffer takes most writes whole; one that fills it writes it out, and that may
  // fail here as well as at a flush.
  errno = 0;
  return std::fwrite(text.data(), 1, text.size(), out_) == text.size();
}

bool Console::Flush() {
  if (error_ != 0) return false;
  errno = 0;
  // ferror: a write of the stream's own that failed before (help text written by the parser).
  if (std::fflush(out_) != 0 || std::ferror(out_)) return OutputFailed();
  return true;
}

bool Console::OutputFailed() {
  error_ = errno != 0 ? errno : EIO;
  if (outputFailed_ != nullptr) outputFailed_();
  return false;
}

// Reads more input until pending_ holds a line feed, more than a piece's worth, or the end.
// Returns false when nothing more could be read.
bool Console::FillLine() {
  while (!ended_ && pending_.find('\n') == std::string::npos &&
         pending_.size() < kConsoleLinePiece + 8) {
    ReadMore();
  }
  return !pending_.empty();
}

// Reads in_ up to a line feed or kReadChunk bytes, and converts what is whole.
void Console::ReadStream() {
  for (std::size_t read = 0; read < kReadChunk; ++read) {
    const int c = std::getc(in_);
    if (c == EOF) {
      ended_ = true;
      break;
    }
    raw_ += static_cast<char>(c);
    if (c == '\n') break;
  }
  Decode(ended_);
}

Text Console::ReadLine() {
  if (!Flush() || !FillLine()) return Text();
  return TakePiece();
}

Text Console::LineFrom(std::string_view typed) const {
  Console reader(nullptr, nullptr, charset_);
  reader.raw_ = typed;
  reader.ended_ = true;
  reader.Decode(true);
  if (reader.pending_.empty()) return Text();
  return reader.TakePiece();
}

// The next piece of pending_ (which holds some input): up to the line end, or the longest
// part of at most kConsoleLinePiece bytes that ends on a character boundary.
Text Console::TakePiece() {
  // The line end (a line feed, and a carriage return before it) does not count toward a
  // piece's length: a line of exactly kConsoleLinePiece bytes comes back whole in one call.
  const std::size_t lineFeed = pending_.find('\n');
  std::size_t contentEnd = lineFeed == std::string::npos ? pending_.size() : lineFeed;
  if (contentEnd > 0 && pending_[contentEnd - 1] == '\r') --contentEnd;
  const bool lineComplete = lineFeed != std::string::npos || ended_;

  Text piece;
  if (lineComplete && contentEnd <= kConsoleLinePiece) {
    const std::size_t consumed = lineFeed == std::string::npos ? pending_.size() : lineFeed + 1;
    piece = pending_.substr(0, consumed);
    pending_.erase(0, consumed);
  } else {
    const std::size_t cut = CutAtCharacter(pending_, kConsoleLinePiece);
    piece = pending_.substr(0, cut);
    pending_.erase(0, cut);
  }
  while (!piece.empty() && static_cast<unsigned char>(piece.back()) < 0x20) piece.pop_back();
  return piece;
}

void ConsoleWrite(std::initializer_list<std::string_view> texts) {
  Console& console = StandardConsole();
  for (auto text : texts) console.Write(text);
}

void ConsoleWrite(std::string_view text) {
  StandardConsole().Write(text);
}

void ErrorLine(std::string_view message) {
  std::string line = "quellora-dl: ";
  line += message;
  line += '\n';
  // Nowhere else to say it: a message that cannot be written is lost.
  static_cast<void>(WriteUtf8(stderr, line));
}

Text ConsoleReadLine() {
  return StandardConsole().ReadLine();
}

void ProcessEvents() {}

}  // namespace quellora
