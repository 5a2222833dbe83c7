// The Windows side of the code page seam, run under Wine by script/test-windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "runtime/codepage.h"

namespace quellora {
namespace {

bool SystemHasGb18030() {
  return ::IsValidCodePage(54936) != 0;
}

struct Case {
  const char* name;
  std::string utf8;
  std::string program;  // the same text in the program's code page
};

TEST(CodePageWindows, GbkTextGoesBothWays) {
  const Case cases[] = {
      {"ascii", "abc 123", "abc 123"},
      {"chinese", "\xE4\xB8\x89\xE5\x9B\xBD", "\xC8\xFD\xB9\xFA"},  // 三国
      {"mixed", "A\xE4\xB8\xAD", "A\xD6\xD0"},                      // A中
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromUtf8(c.utf8), c.program) << c.name;
    EXPECT_EQ(ToUtf8(c.program), c.utf8) << c.name;
    EXPECT_EQ(ConvertStrict(c.program, kProgramCodePage, "UTF-8"), c.utf8) << c.name;
  }
}

TEST(CodePageWindows, DeclaredCharsetNamesMapToCodePages) {
  // "中" in each set, as a page declaring it would send it.
  EXPECT_EQ(ConvertStrict("\xD6\xD0", "gbk", kProgramCodePage), "\xD6\xD0");
  EXPECT_EQ(ConvertStrict("\xD6\xD0", "GB2312", kProgramCodePage), "\xD6\xD0");
  EXPECT_EQ(ConvertStrict("\xA4\xA4", "big5", kProgramCodePage), "\xD6\xD0");
  EXPECT_EQ(ConvertStrict("\xE4\xB8\xAD", "utf-8", kProgramCodePage), "\xD6\xD0");
  EXPECT_EQ(ConvertStrict("caf\xE9", "ISO-8859-1", "UTF-8"), "caf\xC3\xA9");
  EXPECT_EQ(ConvertStrict("caf\xE9", "windows-1252", "UTF-8"), "caf\xC3\xA9");
  EXPECT_EQ(ConvertStrict("\x2D\x4E", "UTF-16LE", "UTF-8"), "\xE4\xB8\xAD");
}

TEST(CodePageWindows, UnknownNamesAndBadBytes) {
  EXPECT_EQ(ConvertStrict("abc", "no-such-set", "UTF-8"), std::nullopt);
  EXPECT_EQ(ConvertLenient("abc", "no-such-set", "UTF-8"), "abc");
  // A lone continuation byte is not UTF-8: strict fails, lenient replaces it.
  EXPECT_EQ(ConvertStrict("a\x80z", "UTF-8", kProgramCodePage), std::nullopt);
  const std::string lenient = ConvertLenient("a\x80z", "UTF-8", "UTF-16LE");
  EXPECT_EQ(lenient, std::string("a\0\xFD\xFFz\0", 6));
}

TEST(CodePageWindows, CharactersBeyondGbkNeedGb18030) {
  const std::string horse = "\xF0\x9F\x90\x8E";  // U+1F40E, four bytes in GB18030
  if (!SystemHasGb18030()) {
    // Wine 8 lacks code page 54936: the program's code page is 936 (GBK), which cannot hold the
    // character, so it does not survive the round trip.
    EXPECT_NE(ToUtf8(FromUtf8(horse)), horse);
    GTEST_SKIP() << "this system has no code page 54936 (GB18030; Wine lacks it): characters "
                    "outside GBK become '?' here";
  }
  EXPECT_EQ(FromUtf8(horse), "\x94\x39\xDA\x32");
  EXPECT_EQ(ToUtf8(FromUtf8(horse)), horse);
}

}  // namespace
}  // namespace quellora
