// What the audio download takes for audio: the one judgement of an answer's Content-Type, and
// the short reasons of an answer refused for its type or its coding.
//
// Servers label audio in many ways (audio/mpeg, audio/mp3, application/octet-stream, binary/
// octet-stream, none at all), so an answer is refused only when its type names a document, the
// kind of body a login wall, a rate limit or an error page is made of: every text/* type (HTML,
// plain text, XML, ...), application/xhtml+xml, application/xml, application/json, and any type
// with a +xml or +json suffix (application/problem+json, say). Everything else, and a missing or
// unreadable type, is taken for audio.
#pragma once

#include <string>
#include <string_view>

namespace quellora {

/// The media type of a Content-Type value: what comes before the first ";", blanks trimmed, in
/// ASCII lower case ("Text/HTML; charset=utf-8" gives "text/html").
std::string MediaTypeOf(std::string_view contentType);

/// Whether an answer of this Content-Type is a document, not audio (see above).
bool IsNotAudio(std::string_view contentType);

/// "not audio: text/html": the media type, every byte outside printable ASCII shown as "?", at
/// most 64 bytes of it.
std::string NotAudioReason(std::string_view contentType);

/// "cannot decode Content-Encoding: br": for a body libcurl could not decode (an unknown coding,
/// or a corrupt coded stream), the codings shown as above.
std::string UndecodableReason(std::string_view contentEncoding);

}  // namespace quellora
