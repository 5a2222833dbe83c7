// The columns a character takes as the system's UTF-8 locale says (wcwidth), where it has one.
#pragma once

#include <optional>

namespace quellora {

/// wcwidth's answer for code in a UTF-8 locale; std::nullopt when the system has no such locale
/// (always on Windows, whose wchar_t cannot hold every code point): the caller then judges by
/// the wide blocks of East Asian scripts.
std::optional<int> LocaleWidth(char32_t code);

}  // namespace quellora
