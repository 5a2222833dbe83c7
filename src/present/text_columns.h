// How many terminal columns UTF-8 text takes, and cutting it to a number of columns. East Asian
// wide characters take two columns, combining marks none (wcwidth in a UTF-8 locale).
#pragma once

#include <string>
#include <string_view>

namespace quellora {

/// The text made safe to draw: every byte sequence that is not UTF-8 and every character that
/// has no width of its own to show (controls, escapes, bidirectional controls) becomes U+FFFD.
std::string PrintableText(std::string_view utf8);
/// The columns PrintableText(utf8) takes on a terminal.
int TextColumns(std::string_view utf8);
/// PrintableText(utf8) when it fits in columns; else as much of it as fits before "..." plus
/// "...", never splitting a character (a wide character that would stick out is left out).
/// Empty for columns <= 0.
std::string FitToColumns(std::string_view utf8, int columns);

}  // namespace quellora
