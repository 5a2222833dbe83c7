// The Windows side of http_date.h: the C runtime of Windows has neither strptime nor timegm,
// so the three forms are read by std::get_time in the classic locale and the date counted with
// <chrono>.
#include <chrono>
#include <iomanip>
#include <locale>
#include <sstream>

#include "http_date.h"

namespace quellora {

std::optional<std::time_t> HttpDate(const std::string& text) {
  static constexpr const char* kForms[] = {
      "%a, %d %b %Y %H:%M:%S GMT",  // IMF-fixdate
      "%A, %d-%b-%y %H:%M:%S GMT",  // obsolete RFC 850 form
      "%a %b %d %H:%M:%S %Y",       // obsolete asctime form (a blank may stand before the day)
  };
  for (const char* form : kForms) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::tm parts{};
    in >> std::get_time(&parts, form);
    if (in.fail() || in.peek() != std::char_traits<char>::eof()) continue;
    const std::chrono::year_month_day date{std::chrono::year(parts.tm_year + 1900),
                                           std::chrono::month(parts.tm_mon + 1),
                                           std::chrono::day(parts.tm_mday)};
    if (!date.ok() || parts.tm_hour > 23 || parts.tm_min > 59 || parts.tm_sec > 60) continue;
    const auto when = std::chrono::sys_days(date) + std::chrono::hours(parts.tm_hour) +
                      std::chrono::minutes(parts.tm_min) + std::chrono::seconds(parts.tm_sec);
    return static_cast<std::time_t>(when.time_since_epoch() / std::chrono::seconds(1));
  }
  return std::nullopt;
}

}  // namespace quellora
