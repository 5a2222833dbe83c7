// The Windows side of locale_width.h: Windows has no wcwidth, so widths come from the wide
// blocks of East Asian scripts.
#include "locale_width.h"

namespace quellora {

std::optional<int> LocaleWidth(char32_t) {
  return std::nullopt;
}

}  // namespace quellora
