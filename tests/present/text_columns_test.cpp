// Terminal columns of UTF-8 text and cutting it to a width: wide characters take two columns and
// are never split, and nothing unprintable comes through.
#include "present/text_columns.h"

#include <gtest/gtest.h>

#include <string>

namespace quellora {
namespace {

struct ColumnsCase {
  std::string text;
  int columns;
};

class ColumnsTable : public ::testing::TestWithParam<ColumnsCase> {};

TEST_P(ColumnsTable, CountsWideCharactersTwice) {
  EXPECT_EQ(TextColumns(GetParam().text), GetParam().columns) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnsTable,
    ::testing::Values(ColumnsCase{"", 0}, ColumnsCase{"abc", 3}, ColumnsCase{"三国演义", 8},
                      ColumnsCase{"第01回 宴桃园", 13},
                      ColumnsCase{"千里走单骑 🐎", 13},  // an emoji is wide
                      ColumnsCase{"借东风 𠀀", 9},      // so is a character outside the BMP
                      ColumnsCase{"ＡＢ", 4},           // full-width Latin letters
                      ColumnsCase{"e\xCC\x81", 1},      // a combining accent takes none
                      ColumnsCase{"a\x1b[2Jb", 6},      // ESC shows as U+FFFD
                      ColumnsCase{"\xE4\xB8", 2},       // a sequence cut short: two bytes
                      ColumnsCase{"\xC0\x80", 2}));     // an over-long form

struct FitCase {
  std::string text;
  int columns;
  std::string expected;
};

class FitTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTable, CutsWithoutSplittingACharacter) {
  const FitCase& c = GetParam();
  const std::string fitted = FitToColumns(c.text, c.columns);
  EXPECT_EQ(fitted, c.expected) << c.text << " in " << c.columns;
  EXPECT_LE(TextColumns(fitted), std::max(c.columns, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitTable,
    ::testing::Values(FitCase{"short", 10, "short"}, FitCase{"exactly", 7, "exactly"},
                      FitCase{"too long", 7, "too ..."}, FitCase{"三国演义", 8, "三国演义"},
                      FitCase{"三国演义全集", 9, "三国演..."},
                      FitCase{"三国演义全集", 10, "三国演..."},  // the fourth would stick out
                      FitCase{"三国演义全集", 11, "三国演义..."}, FitCase{"abc", 0, ""},
                      FitCase{"abcdef", 2, ".."},
                      FitCase{"a\tb", 3,
                              "a\xEF\xBF\xBD"
                              "b"},
                      FitCase{"e\xCC\x81"
                              "e\xCC\x81"
                              "eeeee",
                              5,
                              "e\xCC\x81"
                              "e\xCC\x81..."}));

TEST(PrintableText, ReplacesControlsAndBrokenBytes) {
  EXPECT_EQ(PrintableText("ok 三"), "ok 三");
  EXPECT_EQ(PrintableText("\x1b]0;title\x07"), "\xEF\xBF\xBD]0;title\xEF\xBF\xBD");
  EXPECT_EQ(PrintableText("\xFF"
                          "a"),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(PrintableText("\xC2\x9B"), "\xEF\xBF\xBD");  // the C1 control introducer
  // Bidirectional controls take no columns but reorder what follows: they are shown too.
  EXPECT_EQ(PrintableText("a\u202eb\u2066c\u200f"), "a\uFFFDb\uFFFDc\uFFFD");
  EXPECT_EQ(TextColumns("a\u202eb"), 3);
}

}  // namespace
}  // namespace quellora
