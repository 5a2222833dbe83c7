/*
 * Pulls the status text, the cookies set and the redirect target out of a raw response header
 * block. Each line holding Set-Cookie adds its first item to newCookies, and a Location line sets
 * redirectTarget.
 */
#include "response_headers.h"

#include <cstddef>

#include "runtime/markers.h"

namespace quellora {
namespace {

// "HTTP/1.1 " is nine bytes, so "HTTP/1.1 404 Not Found" gives "404 Not Found".
constexpr std::size_t kStatusOffset = 9;  // the status text starts at the 10th byte

bool StartsWithIgnoringCase(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto a = static_cast<unsigned char>(line[i]);
    const auto b = static_cast<unsigned char>(prefix[i]);
    const auto lowerA = (a >= 'A' && a <= 'Z') ? a + ('a' - 'A') : a;
    const auto lowerB = (b >= 'A' && b <= 'Z') ? b + ('a' - 'A') : b;
    if (lowerA != lowerB) return false;
  }
  return true;
}

}  // namespace

void ParseResponseHeaders(Text& responseHeaders, Text& statusText, Text& newCookies,
                          Text& redirectTarget) {
  const Text& block = responseHeaders;
  // A block shorter than nine bytes, or with no "\r\n" after them, leaves statusText empty.
  const std::size_t lineEnd =
      block.size() < kStatusOffset ? Text::npos : block.find("\r\n", kStatusOffset);
  statusText =
      lineEnd == Text::npos ? Text() : block.substr(kStatusOffset, lineEnd - kStatusOffset);

  responseHeaders = TextReplace(responseHeaders, "Set-Cookie", "Set-Cookie", 1, -1, false);

  const TextArray lines = TextSplit(responseHeaders, "\r\n");
  for (const Text& line : lines.Elements()) {
    if (line.find("Set-Cookie") != Text::npos) {
      // "Set-Cookie: id=7; Path=/" gives "id=7".
      Text value = line.find(';') != Text::npos
                       ? TextBetween(line, "Set-Cookie:", ";")
                       : TextReplace(line, "Set-Cookie:", "", 1, -1, false);
      newCookies += TextTrim(value);
      newCookies += "; ";
    }
    // "Location: " is ten bytes; a later Location line overwrites an earlier one.
    if (StartsWithIgnoringCase(line, "Location: ")) redirectTarget = line.substr(10);
  }

  // This drops the trailing "; "; two bytes or fewer are only that separator.
  if (newCookies.size() <= 2) {
    newCookies.clear();
  } else {
    newCookies.resize(newCookies.size() - 2);
  }
}

}  // namespace quellora
