/*
 * Converts text between the program's code page, UTF-8 and UTF-16 by way of ConvertLenient,
 * packing or unpacking UTF-16 units as little-endian byte pairs. Each function is lenient:
 * whatever ConvertLenient does with unconvertible input holds here too.
 */
#include "runtime/codepage.h"

namespace quellora {
namespace {

// text in charset as UTF-16 units, lenient.
std::u16string Utf16From(std::string_view text, const char* charset) {
  const std::string bytes = ConvertLenient(text, charset, "UTF-16LE");
  // An odd trailing byte is dropped: 5 bytes give 2 units.
  std::u16string wide(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return wide;
}

}  // namespace

std::string ToUtf8(std::string_view text) {
  return ConvertLenient(text, kProgramCodePage, "UTF-8");
}

std::string FromUtf8(std::string_view utf8) {
  return ConvertLenient(utf8, "UTF-8", kProgramCodePage);
}

std::u16string ToUtf16(std::string_view text) {
  return Utf16From(text, kProgramCodePage);
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  return Utf16From(utf8, "UTF-8");
}

std::string FromUtf16(std::u16string_view wide) {
  std::string bytes(wide.size() * 2, '\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    bytes[2 * i] = static_cast<char>(wide[i] & 0xFF);
    // The high byte goes second, matching the UTF-16LE name passed below.
    bytes[2 * i + 1] = static_cast<char>(wide[i] >> 8);
  }
  return ConvertLenient(bytes, "UTF-16LE", kProgramCodePage);
}

}  // namespace quellora
