#include "runtime/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace quellora {
namespace {

// 三国 and U+1F600, which takes a surrogate pair in UTF-16.
const char kUtf8[] = "\xE4\xB8\x89\xE5\x9B\xBD\xF0\x9F\x98\x80";
const std::u16string kUnits = u"\u4E09\u56FD\xD83D\xDE00";

TEST(Utf16, ProgramTextGoesToUnitsAndBack) {
  const std::string text = FromUtf8(kUtf8);
  EXPECT_EQ(ToUtf16(text), kUnits);
  EXPECT_EQ(FromUtf16(kUnits), text);
}

TEST(Utf16, Utf8GoesToUnitsWithABadByteAsTheReplacementCharacter) {
  EXPECT_EQ(Utf8ToUtf16(kUtf8), kUnits);
  EXPECT_EQ(Utf8ToUtf16(""), u"");
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a\uFFFDb");
}

}  // namespace
}  // namespace quellora
