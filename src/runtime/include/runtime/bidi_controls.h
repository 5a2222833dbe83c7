// The invisible characters that reorder the text around them: embeddings, overrides, isolates
// and the direction marks. In a title they can make "Lecture<U+202E>3pm.exe" look like a name
// with another extension, so names on disk leave them out and the console shows them as U+FFFD.
#pragma once

#include <array>
#include <string_view>

namespace quellora {

/// Whether code is a bidirectional control: U+061C, U+200E, U+200F, U+202A..U+202E or
/// U+2066..U+2069.
constexpr bool IsBidiControl(char32_t code) noexcept {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

/// The same characters in the program's code page (GB18030), where each takes four bytes.
inline constexpr std::array<std::string_view, 12> kGb18030BidiControls = {
    "\x81\x31\x82\x38",                                          // U+061C
    "\x81\x36\xA5\x30", "\x81\x36\xA5\x31",                      // U+200E, U+200F
    "\x81\x36\xA6\x37", "\x81\x36\xA6\x38", "\x81\x36\xA6\x39",  // U+202A..U+202C
    "\x81\x36\xA7\x30", "\x81\x36\xA7\x31",                      // U+202D, U+202E
    "\x81\x36\xAC\x32", "\x81\x36\xAC\x33", "\x81\x36\xAC\x34", "\x81\x36\xAC\x35",  // U+2066..9
};

}  // namespace quellora
