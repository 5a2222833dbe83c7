// The Windows side of the console seam: a console is written and read in UTF-16, whatever its
// code pages; a redirected stream gets bytes in the console's character set (the messages to
// standard error: UTF-8).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "attached_console.h"
#include "runtime/codepage.h"
#include "runtime/console.h"

namespace quellora {
namespace {

using testing::ConsoleStream;

const char kLineUtf8[] =
    "\xE6\xAD\xA3\xE5\x9C\xA8\xE4\xB8\x8B\xE8\xBD\xBD\xEF\xBC\x9A\xE4\xB8\x89"
    "\xE5\x9B\xBD";  // 正在下载：三国
const wchar_t kLineWide[] = L"\x6B63\x5728\x4E0B\x8F7D\xFF1A\x4E09\x56FD";

class ConsoleWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* reason = testing::NoConsoleReason()) GTEST_SKIP() << reason;
    outputPage_ = ::GetConsoleOutputCP();
    inputPage_ = ::GetConsoleCP();
  }
  void TearDown() override {
    if (outputPage_ != 0) ::SetConsoleOutputCP(outputPage_);
    if (inputPage_ != 0) ::SetConsoleCP(inputPage_);
  }
  UINT outputPage_ = 0;
  UINT inputPage_ = 0;
};

// The first characters of a row of the screen buffer.
std::wstring ScreenRow(HANDLE screen, SHORT row, DWORD length) {
  std::wstring text(length, L'\0');
  DWORD read = 0;
  ::ReadConsoleOutputCharacterW(screen, text.data(), length, COORD{0, row}, &read);
  text.resize(read);
  return text;
}

// Blanks the first two rows of the screen and puts the cursor at its start.
void ClearScreenTop(HANDLE screen) {
  DWORD cleared = 0;
  ::FillConsoleOutputCharacterW(screen, L' ', 160, COORD{0, 0}, &cleared);
  ::SetConsoleCursorPosition(screen, COORD{0, 0});
}

TEST_F(ConsoleWindows, ChineseReachesTheScreenWhateverItsCodePage) {
  const ConsoleStream out(L"CONOUT$");
  ASSERT_NE(out.get(), nullptr);
  for (const UINT page : {936u, 437u, 65001u}) {
    ASSERT_NE(::SetConsoleOutputCP(page), 0) << page;
    ClearScreenTop(out.handle());
    // The character set the bytes would be in: the screen ignores it.
    Console console(nullptr, out.get(), page == 936 ? "GBK" : "CP" + std::to_string(page));
    ASSERT_TRUE(console.Write(FromUtf8(std::string(kLineUtf8) + "\r\n"))) << page;
    EXPECT_EQ(ScreenRow(out.handle(), 0, 7), kLineWide) << page;
    // "\r\n" ends the line once: the cursor is at the start of the next row.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_NE(::GetConsoleScreenBufferInfo(out.handle(), &info), 0);
    EXPECT_EQ(info.dwCursorPosition.X, 0) << page;
    EXPECT_EQ(info.dwCursorPosition.Y, 1) << page;
  }
}

// The program's messages to standard error are UTF-8: a console shows them as they are meant,
// whatever its code page.
TEST_F(ConsoleWindows, MessagesReachTheScreenWhateverItsCodePage) {
  const ConsoleStream out(L"CONOUT$");
  ASSERT_NE(out.get(), nullptr);
  for (const UINT page : {936u, 437u, 65001u}) {
    ASSERT_NE(::SetConsoleOutputCP(page), 0) << page;
    ClearScreenTop(out.handle());
    ASSERT_TRUE(WriteUtf8(out.get(), std::string(kLineUtf8) + "\n")) << page;
    EXPECT_EQ(ScreenRow(out.handle(), 0, 7), kLineWide) << page;
  }
}

// Key presses of text as a user types them, one key down and up per character.
void Type(HANDLE input, std::wstring_view keys) {
  std::vector<INPUT_RECORD> records;
  for (const wchar_t key : keys) {
    for (const BOOL down : {TRUE, FALSE}) {
      INPUT_RECORD record{};
      record.EventType = KEY_EVENT;
      record.Event.KeyEvent.bKeyDown = down;
      record.Event.KeyEvent.wRepeatCount = 1;
      record.Event.KeyEvent.wVirtualKeyCode = key == L'\r' ? VK_RETURN : 0;
      record.Event.KeyEvent.uChar.UnicodeChar = key;
      records.push_back(record);
    }
  }
  DWORD written = 0;
  ASSERT_NE(
      ::WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &written), 0);
  ASSERT_EQ(written, records.size());
}

TEST_F(ConsoleWindows, TypedLinesAreReadWhateverTheInputCodePage) {
  const ConsoleStream in(L"CONIN$");
  ASSERT_NE(in.get(), nullptr);
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(::SetConsoleCP(437), 0);
  ::FlushConsoleInputBuffer(in.handle());
  Type(in.handle(), std::wstring(L"\x4E09\x56FD\r") + L"2\r");
  Console console(in.get(), out, "CP437");
  EXPECT_EQ(console.ReadLine(), FromUtf8("\xE4\xB8\x89\xE5\x9B\xBD"));  // 三国
  EXPECT_EQ(console.ReadLine(), "2");
  std::fclose(out);
}

TEST_F(ConsoleWindows, CtrlZAtTheStartOfALineEndsInput) {
  const ConsoleStream in(L"CONIN$");
  ASSERT_NE(in.get(), nullptr);
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ::FlushConsoleInputBuffer(in.handle());
  Type(in.handle(),
       L"a\x1A"
       L"b\r\x1A\rc\r");
  Console console(in.get(), out, "GBK");
  EXPECT_EQ(console.ReadLine(),
            "a\x1A"
            "b");  // inside a line it is just a character
  EXPECT_EQ(console.ReadLine(), "");
  EXPECT_EQ(console.ReadLine(), "");  // ended: the rest is not read
  ::FlushConsoleInputBuffer(in.handle());
  std::fclose(out);
}

// A line longer than one read of the console: the pieces join up to the line, and the character
// whose UTF-16 pair is cut between two reads comes whole, as FromUtf8 makes it. (Without GB18030,
// as under Wine, the character and each half of it alike become "?", so there only the joining
// is shown.)
TEST_F(ConsoleWindows, ALongTypedLineComesWholeOverSeveralReads) {
  const ConsoleStream in(L"CONIN$");
  ASSERT_NE(in.get(), nullptr);
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ::FlushConsoleInputBuffer(in.handle());
  std::wstring keys(1023, L'\x4E2D');  // 中: the pair below starts at unit 1023
  keys += L"\xD83D\xDC0E";             // U+1F40E
  keys += std::wstring(500, L'\x4E2D');
  Type(in.handle(), keys + L"\r");
  std::string utf8;
  for (int i = 0; i < 1023; ++i) utf8 += "\xE4\xB8\xAD";
  utf8 += "\xF0\x9F\x90\x8E";
  for (int i = 0; i < 500; ++i) utf8 += "\xE4\xB8\xAD";
  const Text expected = FromUtf8(utf8);
  Console console(in.get(), out, "GBK");
  Text line;
  for (int piece = 0; piece < 4 && line.size() < expected.size(); ++piece) {
    const Text part = console.ReadLine();
    EXPECT_LE(part.size(), kConsoleLinePiece);
    line += part;
  }
  EXPECT_EQ(line, expected);
  std::fclose(out);
}

// Not a console: bytes in the stream's character set, "\r\n" as two bytes.
TEST(ConsoleWindowsRedirected, WritesBytesInTheCharacterSet) {
  struct Case {
    const char* charset;
    std::string bytes;
  };
  const Case cases[] = {
      {"GBK", "\xD5\xFD\xD4\xDA\xCF\xC2\xD4\xD8\xA3\xBA\xC8\xFD\xB9\xFA\r\n"},
      {"UTF-8", std::string(kLineUtf8) + "\r\n"},
  };
  for (const Case& c : cases) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
      Console console(nullptr, file, ConsoleCharsetFor(c.charset));
      ASSERT_TRUE(console.Write(FromUtf8(std::string(kLineUtf8) + "\r\n"))) << c.charset;
      ASSERT_TRUE(console.Flush()) << c.charset;
    }
    std::rewind(file);
    std::string written(64, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), file));
    std::fclose(file);
    EXPECT_EQ(written, c.bytes) << c.charset;
  }
}

// Redirected, the messages stay the UTF-8 bytes they are, as on Linux.
TEST(ConsoleWindowsRedirected, MessagesStayUtf8) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(WriteUtf8(file, std::string(kLineUtf8) + "\n"));
  std::rewind(file);
  std::string written(64, '\0');
  written.resize(std::fread(written.data(), 1, written.size(), file));
  std::fclose(file);
  EXPECT_EQ(written, std::string(kLineUtf8) + "\n");
}

TEST(ConsoleWindowsRedirected, ReadsBytesInTheCharacterSet) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  std::fputs("\xE4\xB8\x89\xE5\x9B\xBD\r\n\x1A\r\n", in);  // 三国, then a Ctrl+Z byte
  std::rewind(in);
  Console console(in, out, "UTF-8");
  EXPECT_EQ(console.ReadLine(), FromUtf8("\xE4\xB8\x89\xE5\x9B\xBD"));
  // Only a console's Ctrl+Z ends input; in a file it is a byte below 0x20, dropped at the end.
  EXPECT_EQ(console.ReadLine(), "");
  std::fclose(in);
  std::fclose(out);
}

}  // namespace
}  // namespace quellora
