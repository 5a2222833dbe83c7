#include "text_columns.h"

#include <optional>
#include <vector>

#include "locale_width.h"
#include "runtime/bidi_controls.h"
#include "runtime/char_length.h"

namespace quellora {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kEllipsis = "...";

// One character of the text: its code point and the columns it takes.
struct Glyph {
  char32_t code;
  int columns;
};

// The columns of one code point; -1 when it is not printable.
int WidthOf(char32_t code) {
  if (code < 0x20 || (code >= 0x7F && code < 0xA0) || IsBidiControl(code)) return -1;
  if (code < 0x7F) return 1;
  const std::optional<int> width = LocaleWidth(code);
  if (!width) {
    // Without any UTF-8 locale: the wide blocks of East Asian scripts, roughly.
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x1F300 && code <= 0x1FAFF) ||
                      (code >= 0x20000 && code <= 0x3FFFD);
    return wide ? 2 : 1;
  }
  return *width;
}

// The printable characters of the text. A combining mark (0 columns) right at the start, with
// nothing to sit on, is shown as U+FFFD too.
std::vector<Glyph> Glyphs(std::string_view utf8) {
  std::vector<Glyph> glyphs;
  while (!utf8.empty()) {
    auto [code, length] = DecodeUtf8Char(utf8);
    utf8.remove_prefix(length);
    int columns = WidthOf(code);
    if (columns < 0 || (columns == 0 && glyphs.empty())) {
      code = kReplacement;
      columns = 1;
    }
    glyphs.push_back({code, columns});
  }
  return glyphs;
}

}  // namespace

std::string PrintableText(std::string_view utf8) {
  std::string out;
  for (const Glyph& glyph : Glyphs(utf8)) AppendUtf8(out, glyph.code);
  return out;
}

int TextColumns(std::string_view utf8) {
  int columns = 0;
  for (const Glyph& glyph : Glyphs(utf8)) columns += glyph.columns;
  return columns;
}

std::string FitToColumns(std::string_view utf8, int columns) {
  if (columns <= 0) return {};
  const std::vector<Glyph> glyphs = Glyphs(utf8);
  int total = 0;
  for (const Glyph& glyph : glyphs) total += glyph.columns;
  std::string out;
  if (total <= columns) {
    for (const Glyph& glyph : glyphs) AppendUtf8(out, glyph.code);
    return out;
  }
  const int ellipsis = static_cast<int>(kEllipsis.size());
  if (columns <= ellipsis) return std::string(kEllipsis.substr(0, columns));
  int used = 0;
  for (const Glyph& glyph : glyphs) {
    if (used + glyph.columns > columns - ellipsis) break;
    used += glyph.columns;
    AppendUtf8(out, glyph.code);
  }
  return out + std::string(kEllipsis);
}

}  // namespace quellora
