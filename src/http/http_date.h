// An HTTP date (RFC 9110: IMF-fixdate, or the obsolete RFC 850 and asctime forms).
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace quellora {

/// The date as seconds since the epoch (UTC); std::nullopt when it is in none of the three forms
/// or names a day that does not exist (31 Feb).
std::optional<std::time_t> HttpDate(const std::string& text);

}  // namespace quellora
