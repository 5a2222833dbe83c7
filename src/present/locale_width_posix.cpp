// The POSIX side of locale_width.h: wcwidth in a UTF-8 locale.
#include <locale.h>
#include <wchar.h>

#include "locale_width.h"

namespace quellora {
namespace {

// A UTF-8 locale for wcwidth, made once; wcwidth answers for the calling thread's locale, so
// WidthOf switches to it only around the call.
locale_t Utf8Locale() {
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (made == static_cast<locale_t>(0)) {
      made = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    }
    return made;
  }();
  return locale;
}

}  // namespace

std::optional<int> LocaleWidth(char32_t code) {
  const locale_t utf8 = Utf8Locale();
  if (utf8 == static_cast<locale_t>(0)) return std::nullopt;
  const locale_t previous = uselocale(utf8);
  const int width = wcwidth(static_cast<wchar_t>(code));
  uselocale(previous);
  return width;
}

}  // namespace quellora
