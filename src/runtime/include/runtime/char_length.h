// How many bytes one character takes, for the two multi-byte encodings the program meets: UTF-8
// (file names, request targets, JSON) and GB18030 (the program's code page); and the UTF-8 bytes
// of one code point and the decoding of one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quellora {

/// Length of the UTF-8 sequence that lead begins: 1 for ASCII, 2 for C2..DF, 3 for E0..EF,
/// 4 for F0..F4; 0 for a byte that cannot begin a sequence (80..BF, C0, C1, F5..FF).
constexpr std::size_t Utf8SequenceLength(unsigned char lead) noexcept {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

/// Whether byte continues a UTF-8 sequence (10xxxxxx).
constexpr bool IsUtf8Continuation(unsigned char byte) noexcept {
  return (byte & 0xC0) == 0x80;
}

/// Appends the UTF-8 bytes of code (at most U+10FFFF; the caller has checked it) to out.
inline void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

/// The character at the start of a UTF-8 text that is not empty: its code point and its length
/// in bytes; U+FFFD over one byte when the text does not start with a well-formed sequence
/// (over-long forms and surrogates included).
struct DecodedChar {
  char32_t code;
  std::size_t length;
};
constexpr DecodedChar DecodeUtf8Char(std::string_view text) noexcept {
  constexpr DecodedChar kMalformed{0xFFFD, 1};
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = Utf8SequenceLength(lead);
  if (length == 0 || length > text.size()) return kMalformed;
  if (length == 1) return {lead, 1};
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if (!IsUtf8Continuation(next)) return kMalformed;
    code = (code << 6) | (next & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return kMalformed;
  }
  return {code, length};
}

/// Length of the GB18030 character at offset (which must be inside text): 1 for a byte below
/// 0x80, 4 for a lead byte followed by a digit and two more bytes, else 2; never past the end
/// (a lone lead byte at the end counts 1).
constexpr std::size_t Gb18030CharLength(std::string_view text, std::size_t offset) noexcept {
  if (static_cast<unsigned char>(text[offset]) < 0x80 || offset + 1 >= text.size()) return 1;
  const auto second = static_cast<unsigned char>(text[offset + 1]);
  if (second >= 0x30 && second <= 0x39 && offset + 3 < text.size()) return 4;
  return 2;
}

}  // namespace quellora
