// The console over in-memory streams: conversion to and from the locale's character set, line
// pieces, end of input.
#include "runtime/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/interrupt.h"
#include "runtime/process.h"
#include "support/gb_text.h"

namespace quellora {
namespace {

using testing::Gb;

// Deleter for the stream handles, so each FILE opened by fopen, fmemopen, fdopen or open_memstream
// is closed with std::fclose when its FilePtr goes out of scope.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A console reading the given bytes and writing to memory.
class ConsoleFixture {
 public:
  // Members are built in their declared order. input_ is copied first, so fmemopen reads the
  // fixture's own copy, which lives as long as the stream. buffer_ and size_ are set before
  // open_memstream is given their addresses, and console_ comes last, so both of its streams exist
  // when it is built. Empty input reads /dev/null instead, which gives the console end of input at
  // once.
  explicit ConsoleFixture(const std::string& input, const std::string& charset = "UTF-8")
      : input_(input),
        in_(input_.empty() ? std::fopen("/dev/null", "r")
                           : fmemopen(input_.data(), input_.size(), "r")),
        out_(open_memstream(&buffer_, &size_)),
        console_(in_.get(), out_.get(), charset) {}
  // Closing the memory stream first lets open_memstream store its final buffer. Only after that is
  // the buffer it allocated freed with std::free.
  ~ConsoleFixture() {
    out_.reset();
    std::free(buffer_);
  }

  Console& console() { return console_; }
  /// What reached the output stream so far (without flushing it).
  std::string Written() const { return std::string(buffer_ == nullptr ? "" : buffer_, size_); }
  // fflush moves the stdio buffer into the memory stream, which updates buffer_ and size_. Written
  // alone shows only what some earlier flush already pushed out.
  std::string Flushed() {
    std::fflush(out_.get());
    return Written();
  }

 private:
  // Holds the bytes that fmemopen reads in place, so it must outlive in_.
  std::string input_;
  // Set and grown by open_memstream as the stream is flushed or closed. The fixture owns it and
  // frees it in the destructor.
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  FilePtr in_;
  FilePtr out_;
  Console console_;
};

// The C locale's ASCII codeset and an empty name both count as UTF-8. GBK and a lowercase gb18030
// both become GB18030. Any other name is kept as given.
TEST(ConsoleCharsetFor, LocaleCodesets) {
  EXPECT_EQ(ConsoleCharsetFor("ANSI_X3.4-1968"), "UTF-8");
  EXPECT_EQ(ConsoleCharsetFor(""), "UTF-8");
  EXPECT_EQ(ConsoleCharsetFor("UTF-8"), "UTF-8");
  EXPECT_EQ(ConsoleCharsetFor("GBK"), "GB18030");
  EXPECT_EQ(ConsoleCharsetFor("gb18030"), "GB18030");
  EXPECT_EQ(ConsoleCharsetFor("ISO-8859-1"), "ISO-8859-1");
}

// An empty write adds nothing, and neither "\r\n" nor a lone "\n" is rewritten, so the output is
// the three writes joined in order.
TEST(ConsoleWrite, ConvertsToUtf8AndKeepsLineEndsAsTheyStand) {
  ConsoleFixture fixture("");
  fixture.console().Write(Gb("\r\n请输入专辑名称："));
  fixture.console().Write("");
  fixture.console().Write("a\nb");
  EXPECT_EQ(fixture.Flushed(), "\r\n请输入专辑名称：a\nb");
}

// The four-byte character survives the conversion, and the undecodable FF comes out as U+FFFD (EF
// BF BD).
TEST(ConsoleWrite, FourByteCharactersAndUndecodableBytes) {
  ConsoleFixture fixture("");
  fixture.console().Write(Gb("😀"));
  fixture.console().Write("x\xFF");  // FF is no GB18030 byte: replaced, not dropped
  EXPECT_EQ(fixture.Flushed(), "😀x\xEF\xBF\xBD");
}

// When the locale already uses GB18030 nothing is converted, so even the invalid FF passes through
// byte for byte.
TEST(ConsoleWrite, ProgramCodePageLocaleGetsBytesUnchanged) {
  ConsoleFixture fixture("", "GB18030");
  fixture.console().Write("\xC7\xEB\r\n\xFF");
  EXPECT_EQ(fixture.Flushed(), "\xC7\xEB\r\n\xFF");
}

// Written does not flush, so the prompt shows up in it only because ReadLine flushed the output
// before it read.
TEST(ConsoleReadLine, FlushesOutputBeforeReading) {
  ConsoleFixture fixture("1\n");
  fixture.console().Write("prompt: ");
  EXPECT_EQ(fixture.console().ReadLine(), "1");
  EXPECT_EQ(fixture.Written(), "prompt: ");
}

// Traced: an empty line, then spaces kept on both sides of "12". CR LF is dropped from "abc", and
// for "t" the trailing tab, the 0x01 byte and both CRs are dropped. "last" comes back without any
// line end, and after that every read gives empty text.
TEST(ConsoleReadLine, LinesWithoutTheirLineEnd) {
  ConsoleFixture fixture(
      "\n  12  \nabc\r\nt\t\x01\r\r\n"
      "last");
  EXPECT_EQ(fixture.console().ReadLine(), "");
  EXPECT_EQ(fixture.console().ReadLine(), "  12  ");
  EXPECT_EQ(fixture.console().ReadLine(), "abc");
  EXPECT_EQ(fixture.console().ReadLine(), "t");
  EXPECT_EQ(fixture.console().ReadLine(), "last");
  EXPECT_EQ(fixture.console().ReadLine(), "");
  EXPECT_EQ(fixture.console().ReadLine(), "");
}

// End of input is neither an error nor a block: each read just returns empty text.
TEST(ConsoleReadLine, EndOfInputGivesEmptyTextEveryTime) {
  ConsoleFixture fixture("");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fixture.console().ReadLine(), "");
}

// A stream opened for writing fails every read, and ReadLine turns each failure into empty text.
TEST(ConsoleReadLine, FailedReadGivesEmptyText) {
  FilePtr writeOnly(std::fopen("/dev/null", "w"));
  FilePtr out(std::fopen("/dev/null", "w"));
  Console console(writeOnly.get(), out.get(), "UTF-8");
  EXPECT_EQ(console.ReadLine(), "");
  EXPECT_EQ(console.ReadLine(), "");
}

// UTF-8 input is turned into the program's code page, and the emoji survives the round.
TEST(ConsoleReadLine, ConvertsFromUtf8) {
  ConsoleFixture fixture("夜曲\n周杰伦 😀\n");
  EXPECT_EQ(fixture.console().ReadLine(), Gb("夜曲"));
  EXPECT_EQ(fixture.console().ReadLine(), Gb("周杰伦 😀"));
}

// The test asks only that the cut-off E4 B8 gives something non-empty without the line end, not a
// particular byte form.
TEST(ConsoleReadLine, InvalidInputBytesAreReplacedNotDropped) {
  ConsoleFixture fixture(
      "a\xFF"
      "b\n\xE4\xB8\n");
  EXPECT_EQ(fixture.console().ReadLine(), "a" + Gb("\uFFFD") + "b");
  // A character cut off by the line end.
  const Text second = fixture.console().ReadLine();
  EXPECT_FALSE(second.empty());
  EXPECT_EQ(second.find('\n'), std::string::npos);
}

// Both the raw GB18030 bytes and the UTF-8 "啊" end as B0 A1. The trailing trim that removes
// control bytes keeps a real two-byte character.
TEST(ConsoleReadLine, KeepsATrailingDoubleByteCharacter) {
  ConsoleFixture fixture("\xB0\xA1\n", "GB18030");
  EXPECT_EQ(fixture.console().ReadLine(), "\xB0\xA1");
  ConsoleFixture utf8("啊\n");
  EXPECT_EQ(utf8.console().ReadLine(), "\xB0\xA1");
}

// Pieces hold 2048 bytes, so 3000 bytes split into 2048 and 952. The rest of the line is its own
// read, and "next" follows it.
TEST(ConsoleReadLine, LongLineComesBackInPieces) {
  ConsoleFixture fixture(std::string(3000, 'x') + "\nnext\n");
  EXPECT_EQ(fixture.console().ReadLine(), std::string(2048, 'x'));
  EXPECT_EQ(fixture.console().ReadLine(), std::string(952, 'x'));
  EXPECT_EQ(fixture.console().ReadLine(), "next");
  EXPECT_EQ(fixture.console().ReadLine(), "");
}

// The CR LF right after a full piece is taken with that piece, so no empty line comes before "z".
TEST(ConsoleReadLine, LineOfExactlyAPieceComesBackWhole) {
  ConsoleFixture fixture(std::string(2048, 'y') + "\r\nz\n");
  EXPECT_EQ(fixture.console().ReadLine(), std::string(2048, 'y'));
  EXPECT_EQ(fixture.console().ReadLine(), "z");
}

TEST(ConsoleReadLine, NeverCutsACharacterAtThePieceBoundary) {
  // In the program's code page "中" takes bytes 2048 and 2049: it moves to the next piece.
  ConsoleFixture twoByte(std::string(2047, 'a') + "中b\n");
  EXPECT_EQ(twoByte.console().ReadLine(), std::string(2047, 'a'));
  EXPECT_EQ(twoByte.console().ReadLine(), Gb("中b"));
  // A four-byte character over the boundary.
  ConsoleFixture fourByte(std::string(2046, 'a') + "😀\n");
  EXPECT_EQ(fourByte.console().ReadLine(), std::string(2046, 'a'));
  EXPECT_EQ(fourByte.console().ReadLine(), Gb("😀"));
  // Counted in the program's code page: 1024 characters of 3 UTF-8 bytes make exactly 2048.
  std::string chinese;
  for (int i = 0; i < 1025; ++i) chinese += "中";
  ConsoleFixture counted(chinese + "\n");
  EXPECT_EQ(counted.console().ReadLine().size(), 2048U);
  EXPECT_EQ(counted.console().ReadLine(), Gb("中"));
  // The same in a GB18030 locale, where input bytes are taken unchanged.
  ConsoleFixture raw(std::string(2047, 'a') +
                         "\xD6\xD0"
                         "b\n",
                     "GB18030");
  EXPECT_EQ(raw.console().ReadLine(), std::string(2047, 'a'));
  EXPECT_EQ(raw.console().ReadLine(),
            "\xD6\xD0"
            "b");
}

// 中 takes input bytes 1023 to 1025, so its UTF-8 bytes are split between chunks and must be joined
// before the line is converted.
TEST(ConsoleReadLine, CharacterSplitAcrossReadChunks) {
  ConsoleFixture fixture(std::string(1023, 'a') + "中\n");
  EXPECT_EQ(fixture.console().ReadLine(), std::string(1023, 'a') + Gb("中"));
}

struct LineFromCase {
  std::string typed;
  const char* charset;
};

class LineFromTable : public ::testing::TestWithParam<LineFromCase> {};

// An answer given on the command line becomes what the same bytes typed as the whole input
// would give to the first read.
TEST_P(LineFromTable, GivesWhatTheFirstReadOfTheSameInputGives) {
  // The same bytes go once through ReadLine and once through LineFrom. For "a" followed by 1100 ×
  // 曲 the piece is 1 + 2 × 1023 = 2047 bytes, because one more character would reach 2049.
  const LineFromCase& c = GetParam();
  ConsoleFixture typed(c.typed, c.charset);
  const Text read = typed.console().ReadLine();
  ConsoleFixture given("", c.charset);
  EXPECT_EQ(given.console().LineFrom(c.typed), read) << c.typed.size() << " bytes";
  // LineFrom neither prompts nor writes anything.
  EXPECT_EQ(given.Flushed(), "");
}

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

INSTANTIATE_TEST_SUITE_P(Cases, LineFromTable,
                         ::testing::Values(LineFromCase{"", "UTF-8"},
                                           LineFromCase{"album", "UTF-8"},
                                           LineFromCase{"夜曲 专辑", "UTF-8"},
                                           LineFromCase{"x\xFFy\xE4", "UTF-8"},
                                           LineFromCase{"tail\t\x01\x1F", "UTF-8"},
                                           LineFromCase{"first\r\nsecond", "UTF-8"},
                                           LineFromCase{Repeat("a", 2048), "UTF-8"},
                                           LineFromCase{Repeat("a", 3000), "UTF-8"},
                                           LineFromCase{"a" + Repeat("曲", 1100), "UTF-8"},
                                           LineFromCase{"\xD6\xD0\xCE\xC4", "GB18030"},
                                           LineFromCase{Repeat("a", 2047) + "\xD6\xD0"
                                                                            "b",
                                                        "GB18030"}));

// Kept global because the failure callback is a plain function with no state. The test that uses
// it resets it first.
int outputFailures = 0;
void CountOutputFailure() {
  ++outputFailures;
}

// The console stops after one failed flush. Later writes and flushes fail at once, ReadLine
// consumes no input, shown by ftell staying at 0, and the callback is not called again.
TEST(ConsoleOutputFailure, AFullDiskShowsAtTheFlushAndNothingIsWrittenOrReadAfter) {
  outputFailures = 0;
  std::string typed = "1\n";
  FilePtr in(fmemopen(typed.data(), typed.size(), "r"));
  FilePtr full(std::fopen("/dev/full", "w"));
  Console console(in.get(), full.get(), "UTF-8", &CountOutputFailure);
  EXPECT_TRUE(console.Write("prompt: "));  // buffered: the disk is not asked yet
  EXPECT_EQ(console.error(), 0);
  EXPECT_FALSE(console.Flush());
  EXPECT_EQ(console.error(), ENOSPC);
  EXPECT_EQ(outputFailures, 1);
  EXPECT_FALSE(console.Write("more"));
  EXPECT_FALSE(console.Flush());
  // Nobody saw the question: nothing is read for it.
  EXPECT_EQ(console.ReadLine(), "");
  EXPECT_EQ(std::ftell(in.get()), 0);
  EXPECT_EQ(outputFailures, 1);  // told once
}

// Four stdio buffers of data cannot be held back, so stdio reaches /dev/full during Write itself.
// The input is null because nothing is read.
TEST(ConsoleOutputFailure, AWriteThatFillsTheBufferFailsAtOnce) {
  FilePtr full(std::fopen("/dev/full", "w"));
  Console console(nullptr, full.get(), "UTF-8");
  EXPECT_FALSE(console.Write(std::string(BUFSIZ * 4, 'x')));
  EXPECT_EQ(console.error(), ENOSPC);
}

// With SIGPIPE ignored, writing to a pipe whose read end is closed fails with EPIPE at the flush
// instead of killing the test process.
TEST(ConsoleOutputFailure, AClosedPipeIsEpipeNotTheEndOfTheProcess) {
  IgnoreBrokenPipeSignal();
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  close(ends[0]);
  FilePtr out(fdopen(ends[1], "w"));
  Console console(nullptr, out.get(), "UTF-8");
  EXPECT_TRUE(console.Write("line\n"));
  EXPECT_FALSE(console.Flush());
  EXPECT_EQ(console.error(), EPIPE);
}

// 1500 × 曲 is 3000 bytes in the program's code page. The cut at 2048 bytes falls after character
// 1024, so no character is split.
TEST(ConsoleLineFrom, ConvertsToTheProgramCodePageAndCutsAtTwoKilobytes) {
  ConsoleFixture fixture("");
  EXPECT_EQ(fixture.console().LineFrom("专辑"), Gb("专辑"));
  const std::string long_name = Repeat("曲", 1500);  // 4500 bytes of UTF-8, 3000 of GB18030
  const Text line = fixture.console().LineFrom(long_name);
  EXPECT_EQ(line.size(), kConsoleLinePiece);
  EXPECT_EQ(line, Gb(long_name).substr(0, kConsoleLinePiece));
}

// The standard console is set up once per process, so each case runs in a child process.
TEST(StandardConsole, PlainCLocaleCountsAsUtf8) {
  // The threadsafe style runs the child from a fresh start, so the process-wide console is set up
  // inside it. LC_ALL=C gives the ASCII codeset, which counts as UTF-8. Stdout is sent to stderr
  // because EXPECT_EXIT matches its pattern against stderr.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("LC_ALL", "C", 1);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        ConsoleWrite({Gb("<夜曲"), "\r\n", Gb("😀>")});
        std::fflush(stdout);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "<夜曲\r\n😀>");
}

// A failed flush of standard output marks the run as interrupted but records no signal. std::_Exit
// skips the exit-time flush, so the buffered bytes are not written to /dev/full again.
TEST(StandardConsole, AFailedWriteOfStandardOutputStopsTheRunWithoutASignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int full = open("/dev/full", O_WRONLY);
        dup2(full, STDOUT_FILENO);
        ConsoleWrite("prompt: ");
        const bool flushed = StandardConsole().Flush();
        std::fprintf(stderr, "flushed=%d interrupted=%d signal=%d error=%d", flushed, Interrupted(),
                     InterruptSignal(), StandardConsole().error() == ENOSPC);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "flushed=0 interrupted=1 signal=0 error=1");
}

}  // namespace
}  // namespace quellora
