// The Windows reading of HTTP dates (std::get_time in place of strptime) against the three forms.
#include <gtest/gtest.h>

#include "http_date.h"

namespace quellora {
namespace {

TEST(HttpDateWindows, ReadsTheThreeFormsAndRefusesTheRest) {
  constexpr std::time_t kSunday = 784111777;  // 1994-11-06 08:49:37 UTC
  const struct {
    const char* text;
    std::optional<std::time_t> expected;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kSunday},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kSunday},
      {"Sun Nov  6 08:49:37 1994", kSunday},
      {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT trailing", std::nullopt},
      {"tomorrow", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(HttpDate(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace quellora
