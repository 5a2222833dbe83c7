// The program's contact with the user: standard output and standard input, converted between the
// program's code page and the character set of the user's locale at this boundary; and the
// messages to standard error, which are UTF-8.
//
// A C or POSIX locale counts as UTF-8; a GBK or GB18030 locale gets the bytes unchanged. Bytes
// are written as they stand otherwise ("\r\n" stays the two bytes 0D 0A). On Windows a stream
// that is a console itself (not redirected) is written and read in UTF-16 (WriteConsoleW,
// ReadConsoleW), so any character shows whatever the console's code page.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/text.h"

namespace quellora {

/// Longest piece, in bytes of the program's code page, that one ConsoleReadLine returns.
inline constexpr std::size_t kConsoleLinePiece = 2048;

/// The iconv name of the character set the console speaks for a locale's codeset name (as
/// nl_langinfo(CODESET) gives it): "UTF-8" for an ASCII (C/POSIX) or unknown-empty codeset,
/// the program's own code page for GBK and GB18030, else the codeset itself.
std::string ConsoleCharsetFor(std::string_view codeset);

/// A console over two streams. Not thread-safe. The streams must outlive the object.
///
/// Output that cannot be written (a closed pipe, a full disk) is not retried: after the first
/// failed write or flush nothing more is written, and every Write and Flush returns false.
/// The platform's part of a console (console_iconv.cpp, console_windows.cpp): the converter from
/// the console's character set; on Windows also the console handles written and read in UTF-16.
class ConsoleDecoder;

class Console {
 public:
  /// charset: the console side's character set (an iconv name). outputFailed, when given, is
  /// called once, at the first failed write or flush of out.
  Console(std::FILE* in, std::FILE* out, std::string charset, void (*outputFailed)() = nullptr);
  Console(Console&&) noexcept;
  Console& operator=(Console&&) = delete;
  ~Console();

  /// Writes text converted to the console's character set (on Windows, to a console itself: as
  /// UTF-16, straight to the screen); flushed at once when out is a terminal, else buffered until a
  /// read, a flush or the end of the process (so a failure may only show at a later Flush). False
  /// when out has failed, now or before.
  bool Write(std::string_view text);
  /// One line of input without its line end, in pieces of at most kConsoleLinePiece bytes (a
  /// longer line comes back over several calls, never cut inside a character); every trailing
  /// byte below 0x20 removed. At end of input or after a failed read: "" now and ever after.
  /// Flushes out first; when that fails nothing is read ("" too): nobody saw the question.
  Text ReadLine();
  /// What ReadLine would return first if typed (in the console's character set) were the whole
  /// input: converted the same way, its first line, at most kConsoleLinePiece bytes, trailing
  /// bytes below 0x20 removed. For answers given outside the console; touches no stream.
  Text LineFrom(std::string_view typed) const;
  /// Writes out what is buffered. False when out has failed, now or before.
  bool Flush();
  /// The errno of out's first failed write or flush; 0 while none failed.
  int error() const { return error_; }

 private:
  bool FillLine();
  Text TakePiece();
  void Decode(bool final);
  // The platform's side (console_iconv.cpp, console_windows.cpp): writes text to out (false when
  // that failed), reads more input into raw_ or pending_ (ended_ at its end).
  bool WriteOut(std::string_view text);
  void ReadMore();
  // out_ and in_ as byte streams in charset_.
  bool WriteStream(std::string_view text);
  void ReadStream();
  bool OutputFailed();

  std::FILE* in_;
  std::FILE* out_;
  std::string charset_;
  void (*outputFailed_)();
  bool passThrough_;
  bool interactive_ = false;  // out is a terminal (a console on Windows): written at once
  std::unique_ptr<ConsoleDecoder> decoder_;
  std::string raw_;      // input read but not yet converted (an incomplete character at most)
  std::string pending_;  // converted input not yet returned
  bool ended_ = false;   // end of input or a failed read was met
  int error_ = 0;        // see error()
};

/// The console over the process's standard streams, in the locale's character set (set up on
/// first use with setlocale(LC_CTYPE, "")). Standard output carries the run's transcript: when it
/// cannot be written the run stops (StopRun, interrupt.h), as after SIGINT; its error() says why.
Console& StandardConsole();

/// Writes each text to standard output in order, with nothing between or after them.
void ConsoleWrite(std::initializer_list<std::string_view> texts);
void ConsoleWrite(std::string_view text);
/// Reads one line (or piece of one) from standard input; see Console::ReadLine.
Text ConsoleReadLine();
/// An answer given on the command line, converted as if typed on standard input; see
/// Console::LineFrom. On Windows the arguments are UTF-8 (ProgramArguments, process.h).
Text ConsoleLineFrom(std::string_view typed);
/// Writes text (UTF-8) to stream, as the program's messages and progress go to standard error:
/// the bytes as they are, except on Windows to a stream that is a console itself, which gets
/// them as UTF-16 (WriteConsoleW), so any character shows whatever the console's code page.
/// False when it could not be written.
bool WriteUtf8(std::FILE* stream, std::string_view utf8);
/// Writes "quellora-dl: ", message (UTF-8) and a line end to standard error.
void ErrorLine(std::string_view message);
/// Handles pending window messages: there are none here, so it returns at once.
void ProcessEvents();

}  // namespace quellora
