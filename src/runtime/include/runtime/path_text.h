// Paths and the UTF-8 text they are made of or shown as. std::filesystem::path reads and gives a
// std::string in the system's narrow encoding, which is UTF-8 on Linux but an ANSI code page on
// Windows; these go through UTF-8 on every system, so a Chinese title names the same file on
// both.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quellora {

/// The path that the UTF-8 text names.
inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

/// The path as UTF-8 text.
inline std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

/// The path as UTF-8 text with "/" between its parts.
inline std::string GenericPathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace quellora
