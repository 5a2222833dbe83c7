#include "engine/track_selection.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace quellora {
namespace {

TEST(TrackSelection, DefaultSelectsEveryPosition) {
  const TrackSelection all;
  EXPECT_TRUE(all.SelectsAll());
  EXPECT_EQ(all.LastPosition(), 0);
  for (int position : {1, 2, 1000, INT_MAX}) EXPECT_TRUE(all.Contains(position)) << position;
}

struct WellFormedCase {
  const char* list;
  std::vector<int> selected;  // among positions 1..20
  int last;
};

class WellFormedTable : public ::testing::TestWithParam<WellFormedCase> {};

TEST_P(WellFormedTable, SelectsExactlyTheNamedPositions) {
  const WellFormedCase& c = GetParam();
  const ParsedTrackSelection parsed = ParseTrackSelection(c.list);
  ASSERT_TRUE(parsed.selection.has_value()) << c.list << ": " << parsed.error;
  EXPECT_EQ(parsed.error, "");
  EXPECT_FALSE(parsed.selection->SelectsAll());
  std::vector<int> selected;
  for (int position = 1; position <= 20; ++position) {
    if (parsed.selection->Contains(position)) selected.push_back(position);
  }
  EXPECT_EQ(selected, c.selected) << c.list;
  EXPECT_FALSE(parsed.selection->Contains(0)) << c.list;
  EXPECT_EQ(parsed.selection->LastPosition(), c.last) << c.list;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WellFormedTable,
    ::testing::Values(WellFormedCase{"1", {1}, 1}, WellFormedCase{"3-5", {3, 4, 5}, 5},
                      WellFormedCase{"7-7", {7}, 7}, WellFormedCase{"1-3,15", {1, 2, 3, 15}, 15},
                      WellFormedCase{"15,1-3", {1, 2, 3, 15}, 15},
                      WellFormedCase{"2-4,3-5,4", {2, 3, 4, 5}, 5},
                      WellFormedCase{"02,005-006", {2, 5, 6}, 6},
                      WellFormedCase{"19-25", {19, 20}, 25}, WellFormedCase{"30", {}, 30},
                      WellFormedCase{"20-2147483647", {20}, INT_MAX}));

class MalformedTable : public ::testing::TestWithParam<const char*> {};

TEST_P(MalformedTable, IsRefusedWithAReason) {
  const ParsedTrackSelection parsed = ParseTrackSelection(GetParam());
  EXPECT_FALSE(parsed.selection.has_value()) << GetParam();
  EXPECT_NE(parsed.error, "") << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedTable,
                         ::testing::Values("", ",", "1,", ",1", "1,,2", "0", "0-3", "1-0", "5-3",
                                           "-3", "3-", "-", "1-2-3", "a", "1a", "+1", " 1", "1 ",
                                           "1;2", "1.5", "\xEF\xBC\x91", "2147483648",
                                           "1-2147483648", "99999999999999999999"));

TEST(TrackSelection, ReasonsNameTheFault) {
  EXPECT_NE(ParseTrackSelection("1,,2").error.find("empty"), std::string::npos);
  EXPECT_NE(ParseTrackSelection("0").error.find("from 1"), std::string::npos);
  EXPECT_NE(ParseTrackSelection("5-3").error.find("backwards"), std::string::npos);
  EXPECT_NE(ParseTrackSelection("x").error.find("digits"), std::string::npos);
  EXPECT_NE(ParseTrackSelection("2147483648").error.find("too large"), std::string::npos);
}

}  // namespace
}  // namespace quellora
