/*
 * Turns a Retry-After value into a wait from the given moment. After blanks are trimmed, a value
 * that starts with a digit is read as delta-seconds; anything else goes to HttpDate and becomes
 * the time left until that date.
 */
#include "retry_after.h"

#include <ctime>
#include <limits>
#include <string>

#include "http_date.h"

namespace quellora {
namespace {

using std::chrono::seconds;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view value) {
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
  return value;
}

std::optional<seconds> DeltaSeconds(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  constexpr seconds::rep kMax = std::numeric_limits<seconds::rep>::max();
  seconds::rep total = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Saturates instead of overflowing: "120" builds 1, 12, 120, while a number past the type's
    // range sticks at its maximum for every further digit.
    total = total > (kMax - digit) / 10 ? kMax : total * 10 + digit;
  }
  return seconds(total);
}

}  // namespace

std::optional<seconds> ParseRetryAfter(std::string_view value,
                                       std::chrono::system_clock::time_point now) {
  value = Trim(value);
  if (value.empty() || value.find('\0') != std::string_view::npos) return std::nullopt;
  if (value.front() >= '0' && value.front() <= '9') return DeltaSeconds(value);
  const std::optional<time_t> date = HttpDate(std::string(value));
  if (!date) return std::nullopt;
  const auto when = std::chrono::system_clock::from_time_t(*date);
  if (when <= now) return seconds(0);
  // Rounded up, so 1.5 s left gives 2 s.
  return std::chrono::ceil<seconds>(when - now);
}

}  // namespace quellora
