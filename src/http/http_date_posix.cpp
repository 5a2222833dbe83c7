// The POSIX side of http_date.h: strptime in the "C" locale, timegm.
#include <locale.h>
#include <time.h>

#include "http_date.h"

namespace quellora {
namespace {

// The "C" locale for the duration of a scope on this thread, so that day and month names are
// the English ones whatever the program's locale is.
class ScopedCLocale {
 public:
  ScopedCLocale() : locale_(newlocale(LC_ALL_MASK, "C", locale_t())) {
    if (locale_ != locale_t()) previous_ = uselocale(locale_);
  }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;
  ~ScopedCLocale() {
    if (locale_ == locale_t()) return;
    uselocale(previous_);
    freelocale(locale_);
  }
  bool ok() const { return locale_ != locale_t(); }

 private:
  locale_t locale_;
  locale_t previous_ = locale_t();
};

}  // namespace

std::optional<time_t> HttpDate(const std::string& text) {
  static constexpr const char* kForms[] = {
      "%a, %d %b %Y %H:%M:%S GMT",  // IMF-fixdate
      "%A, %d-%b-%y %H:%M:%S GMT",  // obsolete RFC 850 form
      "%a %b %e %H:%M:%S %Y",       // obsolete asctime form
  };
  ScopedCLocale cLocale;
  if (!cLocale.ok()) return std::nullopt;
  for (const char* form : kForms) {
    struct tm parts {};
    const char* end = strptime(text.c_str(), form, &parts);
    if (end == nullptr || *end != '\0') continue;
    const int day = parts.tm_mday;
    const int month = parts.tm_mon;
    const time_t when = timegm(&parts);
    if (when == static_cast<time_t>(-1)) continue;
    // timegm carries 31 Feb over into March; such a date is not a date.
    if (parts.tm_mday != day || parts.tm_mon != month) continue;
    return when;
  }
  return std::nullopt;
}

}  // namespace quellora
