/*
 * Judges an answer's Content-Type and words the reasons for refusing one. MediaTypeOf reduces a
 * header to its lowercase media type, and IsNotAudio checks that type against document types. The
 * reason builders pass server text through Shown, so it stays short and printable.
 */
#include "audio_answer.h"

#include <cstddef>

#include "runtime/ascii.h"

namespace quellora {
namespace {

constexpr std::size_t kShownBytes = 64;

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A server's text as a reason may show it: printable ASCII, cut short.
std::string Shown(std::string_view text) {
  std::string shown;
  for (const char c : text.substr(0, kShownBytes)) {
    // Bytes from 0x80 up also fall outside the range and show as '?'.
    shown += c >= 0x20 && c <= 0x7E ? c : '?';
  }
  return shown;
}

}  // namespace

std::string MediaTypeOf(std::string_view contentType) {
  const std::string_view type = TrimBlanks(contentType.substr(0, contentType.find(';')));
  std::string lower;
  lower.reserve(type.size());
  for (const char c : type) lower += AsciiLower(c);
  return lower;
}

bool IsNotAudio(std::string_view contentType) {
  const std::string type = MediaTypeOf(contentType);
  const std::string_view view = type;
  if (view.starts_with("text/")) return true;
  if (view == "application/xhtml+xml" || view == "application/xml" || view == "application/json") {
    return true;
  }
  const std::size_t slash = view.find('/');
  // No slash, including an empty or missing type, leaves no suffix to check, so the answer is
  // taken for audio.
  if (slash == std::string_view::npos) return false;
  const std::string_view subtype = view.substr(slash + 1);
  return subtype.ends_with("+xml") || subtype.ends_with("+json");
}

std::string NotAudioReason(std::string_view contentType) {
  return "not audio: " + Shown(MediaTypeOf(contentType));
}

std::string UndecodableReason(std::string_view contentEncoding) {
  return "cannot decode Content-Encoding: " + Shown(TrimBlanks(contentEncoding));
}

}  // namespace quellora
