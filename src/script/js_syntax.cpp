#include "js_syntax.h"

#include <cstdint>

#include "runtime/char_length.h"

namespace quellora {
namespace {

constexpr std::size_t kMaxIndexDigits = 15;

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsOctal(char c) {
  return c >= '0' && c <= '7';
}

/// Collects UTF-16 code units and writes them as UTF-8, pairing surrogates; a lone surrogate
/// becomes U+FFFD.
class Utf16Writer {
 public:
  explicit Utf16Writer(std::string& out) : out_(out) {}
  ~Utf16Writer() { Flush(); }
  Utf16Writer(const Utf16Writer&) = delete;
  Utf16Writer& operator=(const Utf16Writer&) = delete;

  void Unit(std::uint32_t unit) {
    if (high_ != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        AppendUtf8(out_, 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00));
        high_ = 0;
        return;
      }
      Flush();
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      AppendUtf8(out_, 0xFFFD);
    } else {
      AppendUtf8(out_, unit);
    }
  }
  void Raw(std::string_view bytes) {
    Flush();
    out_ += bytes;
  }
  void Flush() {
    if (high_ != 0) AppendUtf8(out_, 0xFFFD);
    high_ = 0;
  }

 private:
  std::string& out_;
  std::uint32_t high_ = 0;
};

/// How many bytes the character at text[at] takes: its whole UTF-8 sequence, or 1 for a byte
/// that begins none or a sequence cut short. Never 0, and a malformed byte never carries a
/// quote, backslash or line break after it along.
std::size_t CharacterStep(std::string_view text, std::size_t at) {
  const std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(text[at]));
  if (length <= 1 || at + length > text.size()) return 1;
  for (std::size_t k = 1; k < length; ++k) {
    if (!IsUtf8Continuation(static_cast<unsigned char>(text[at + k]))) return 1;
  }
  return length;
}

bool IsLineSeparator(std::string_view text, std::size_t at) {
  // U+2028 and U+2029 in UTF-8: E2 80 A8 and E2 80 A9.
  return text.substr(at, 2) == "\xE2\x80" && at + 2 < text.size() &&
         (text[at + 2] == '\xA8' || text[at + 2] == '\xA9');
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

void SkipBlanks(std::string_view text, std::size_t& at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
}

// The code unit of a one-letter escape (\b \f \n \r \t \v); 0 for any other letter.
char SingleLetterEscape(char e) {
  switch (e) {
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'v':
      return '\v';
    default:
      return 0;
  }
}

// Reads the digits of a \x (2 digits) or \u (4 digits) escape whose letter is at text[i] and
// sets i past them; false when they are cut short or not hex digits.
bool ReadHexEscape(std::string_view text, std::size_t& i, std::size_t digits, Utf16Writer& writer) {
  if (i + digits >= text.size()) return false;
  std::uint32_t unit = 0;
  for (std::size_t k = 1; k <= digits; ++k) {
    if (!IsHex(text[i + k])) return false;
    unit = unit * 16 + HexValue(text[i + k]);
  }
  writer.Unit(unit);
  i += digits + 1;
  return true;
}

// Reads a legacy octal escape whose first digit is at text[i]: up to three digits, value at most
// 0377; sets i past them.
void ReadOctalEscape(std::string_view text, std::size_t& i, Utf16Writer& writer) {
  const char first = text[i];
  std::uint32_t unit = static_cast<std::uint32_t>(first - '0');
  const std::size_t maxDigits = first <= '3' ? 3 : 2;
  std::size_t digits = 1;
  ++i;
  while (digits < maxDigits && i < text.size() && IsOctal(text[i])) {
    unit = unit * 8 + static_cast<std::uint32_t>(text[i] - '0');
    ++digits;
    ++i;
  }
  writer.Unit(unit);
}

// Reads the escape whose character (the one after the backslash) is at text[i], writes what it
// stands for and sets i past it; false when the text ends there or a \x or \u escape is
// malformed.
bool ReadEscape(std::string_view text, std::size_t& i, Utf16Writer& writer) {
  if (i >= text.size()) return false;
  const char e = text[i];
  if (const char unit = SingleLetterEscape(e); unit != 0) {
    writer.Unit(static_cast<unsigned char>(unit));
    ++i;
  } else if (e == '\n') {  // line continuation
    ++i;
  } else if (e == '\r') {  // line continuation, CR or CR LF
    ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  } else if (e == 'x' || e == 'u') {
    return ReadHexEscape(text, i, e == 'x' ? 2 : 4, writer);
  } else if (IsOctal(e)) {
    ReadOctalEscape(text, i, writer);
  } else if (IsLineSeparator(text, i)) {  // line continuation with U+2028 or U+2029
    i += 3;
  } else {
    // Any other escaped character stands for itself.
    const std::size_t length = CharacterStep(text, i);
    writer.Raw(text.substr(i, length));
    i += length;
  }
  return true;
}

}  // namespace

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

std::string_view TrimJsSpace(std::string_view text) {
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::string> ReadStringLiteral(std::string_view text, std::size_t& at) {
  if (at >= text.size() || (text[at] != '\'' && text[at] != '"')) return std::nullopt;
  const char quote = text[at];
  std::string value;
  Utf16Writer writer(value);
  std::size_t i = at + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == quote) {
      writer.Flush();
      at = i + 1;
      return value;
    }
    if (c == '\n' || c == '\r' || IsLineSeparator(text, i)) return std::nullopt;
    if (c == '\\') {
      ++i;
      if (!ReadEscape(text, i, writer)) return std::nullopt;
      continue;
    }
    const std::size_t length = CharacterStep(text, i);
    writer.Raw(text.substr(i, length));
    i += length;
  }
  return std::nullopt;
}

std::optional<std::string> ReadQuotedValue(std::string_view text) {
  std::string literal;
  literal.reserve(text.size() + 2);
  literal += '\'';
  literal += text;
  literal += '\'';
  std::size_t at = 0;
  auto value = ReadStringLiteral(literal, at);
  if (!value || at != literal.size()) return std::nullopt;
  return value;
}

bool IsArrayIndex(const std::string& name, std::size_t& index) {
  if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return false;
  std::uint64_t value = 0;
  for (char c : name) {
    if (!IsDigit(c)) return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value >= 0xFFFFFFFFull) return false;
  index = static_cast<std::size_t>(value);
  return true;
}

std::optional<JsonPath> ParseJsonPath(std::string_view path) {
  JsonPath steps;
  std::size_t at = 0;
  SkipBlanks(path, at);
  bool first = true;
  while (at < path.size()) {
    char c = path[at];
    if (c == '.' || first) {
      if (c == '.') {
        if (first) return std::nullopt;
        ++at;
        SkipBlanks(path, at);
      } else if (c == '[') {
        first = false;
        continue;
      }
      std::size_t begin = at;
      if (at >= path.size() || !IsNameByte(path[at]) || IsDigit(path[at])) return std::nullopt;
      while (at < path.size() && IsNameByte(path[at])) ++at;
      steps.emplace_back(path.substr(begin, at - begin));
    } else if (c == '[') {
      ++at;
      SkipBlanks(path, at);
      if (at >= path.size()) return std::nullopt;
      if (path[at] == '\'' || path[at] == '"') {
        auto key = ReadStringLiteral(path, at);
        if (!key) return std::nullopt;
        steps.push_back(std::move(*key));
      } else {
        bool negative = path[at] == '-';
        if (negative) ++at;
        std::size_t begin = at;
        while (at < path.size() && IsDigit(path[at])) ++at;
        std::size_t digits = at - begin;
        // A leading zero would be an octal literal; refuse it rather than guess.
        if (digits == 0 || digits > kMaxIndexDigits || (digits > 1 && path[begin] == '0')) {
          return std::nullopt;
        }
        std::string number(path.substr(begin, digits));
        steps.push_back(negative && number != "0" ? "-" + number : number);
      }
      SkipBlanks(path, at);
      if (at >= path.size() || path[at] != ']') return std::nullopt;
      ++at;
    } else {
      return std::nullopt;
    }
    first = false;
    SkipBlanks(path, at);
  }
  return steps;
}

}  // namespace quellora
