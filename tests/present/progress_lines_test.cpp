// The texts of the progress display from given numbers: byte counts, durations, the overall line,
// a track's line in a given width, and the time left.
#include "present/progress_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "present/text_columns.h"

namespace quellora {
namespace {

TEST(FormatBytes, PicksTheUnitThatKeepsTheFigureBelow1024) {
  EXPECT_EQ(FormatBytes(0), "0 B");
  EXPECT_EQ(FormatBytes(1023), "1023 B");
  EXPECT_EQ(FormatBytes(1024), "1.0 KiB");
  EXPECT_EQ(FormatBytes(12595), "12.3 KiB");
  EXPECT_EQ(FormatBytes(1048575), "1.0 MiB");
  EXPECT_EQ(FormatBytes(1572864), "1.5 MiB");
  EXPECT_EQ(FormatBytes(2147483648LL), "2.0 GiB");
}

TEST(FormatDuration, RoundsUpToWholeSeconds) {
  EXPECT_EQ(FormatDuration(0), "0:00");
  EXPECT_EQ(FormatDuration(6.2), "0:07");
  EXPECT_EQ(FormatDuration(725), "12:05");
  EXPECT_EQ(FormatDuration(3723), "1:02:03");
}

struct OverallCase {
  RunNumbers numbers;
  int columns;
  std::string expected;
};

class OverallTable : public ::testing::TestWithParam<OverallCase> {};

TEST_P(OverallTable, ShowsWhatIsKnown) {
  EXPECT_EQ(OverallLine(GetParam().numbers, GetParam().columns), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverallTable,
    ::testing::Values(
        OverallCase{{25, 0, 0, 0, std::nullopt, std::nullopt}, 80, "0 of 25 done  0 B"},
        OverallCase{{25, 3, 1, 12897484, 1572864.0, 42.0},
                    80,
                    "3 of 25 done, 1 failed  12.3 MiB  1.5 MiB/s  0:42 left"},
        OverallCase{{25, 3, 0, 2048, 1024.0, std::nullopt}, 80, "3 of 25 done  2.0 KiB  1.0 KiB/s"},
        OverallCase{{25, 3, 1, 12897484, 1572864.0, 42.0}, 30, "3 of 25 done, 1 failed  12...."}));

struct TrackCase {
  std::string title;
  std::int64_t bytes;
  std::int64_t total;
  int columns;
  std::string expected;
};

class TrackTable : public ::testing::TestWithParam<TrackCase> {};

TEST_P(TrackTable, FillsTheWidthExactly) {
  const TrackCase& c = GetParam();
  const std::string line = TrackLine(c.title, c.bytes, c.total, c.columns);
  EXPECT_EQ(line, c.expected);
  EXPECT_EQ(TextColumns(line), c.columns) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrackTable,
    ::testing::Values(TrackCase{"Song", 512, 1024, 40, "  Song                   50%     1.0 KiB"},
                      TrackCase{"Song", 3000, -1, 40, "  Song                   --%     2.9 KiB"},
                      TrackCase{"Song", 0, 0, 40, "  Song                  100%         0 B"},
                      // 18 columns of room, 15 before "...": the wide title is cut before the
                      // character that would stick out, and one blank pads it.
                      TrackCase{"第03回 吕布/貂蝉: 连环计", 10, 100, 38,
                                "  第03回 吕布/貂...    10%       100 B"},
                      TrackCase{"千里走单骑 🐎", 1, 2, 35, "  千里走单骑 🐎     50%         2 B"},
                      // No room for a title: the numbers alone, cut to the width.
                      TrackCase{"Song", 1, 2, 12, "   50%   ..."}));

TEST(SecondsLeft, NeedsASpeedAndASize) {
  EXPECT_EQ(SecondsLeft({{100, 1000}}, 3, 0, 0, std::nullopt), std::nullopt);
  EXPECT_EQ(SecondsLeft({{100, 1000}}, 3, 0, 0, 0.0), std::nullopt);
  EXPECT_EQ(SecondsLeft({{100, -1}}, 3, 0, 0, 100.0), std::nullopt);
}

TEST(SecondsLeft, CountsWhatIsMissingInFlightAndTheTracksNotStarted) {
  // In flight: 900 and (unknown size, average 2000) 1500 missing; two not started of 2000 each.
  EXPECT_DOUBLE_EQ(*SecondsLeft({{100, 1000}, {500, -1}}, 2, 2, 4000, 100.0),
                   (900 + 1500 + 4000) / 100.0);
  // Before a track is saved the known sizes in flight give the average.
  EXPECT_DOUBLE_EQ(*SecondsLeft({{100, 1000}, {0, 3000}}, 1, 0, 0, 50.0),
                   (900 + 3000 + 2000) / 50.0);
  EXPECT_DOUBLE_EQ(*SecondsLeft({}, 0, 5, 100, 10.0), 0.0);
}

}  // namespace
}  // namespace quellora
