// The one reader of an HTTP answer's head, for every transfer: the status, the validators (ETag,
// Last-Modified), Retry-After and Content-Range that retrying and resuming need, the Content-Type
// and Content-Encoding that tell what the body is, the Location of a redirect, and the head's
// lines as they arrived (WebFetch hands them to its callers). Fed line by line as libcurl hands
// the head over; a status line starts a new answer, so after redirects it describes the last one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellora {

/// "bytes first-last/total" of a 206 answer; total is -1 for "*".
struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t total = -1;
};

/// The status code of a status line "HTTP/x nnn reason"; 0 when the line has none.
int HttpStatusCode(std::string_view statusLine);

/// A Content-Range value in the form above (blanks around it allowed); std::nullopt for anything
/// else, a last before first, or a total not past last.
std::optional<ContentRange> ParseContentRange(std::string_view value);

struct AnswerHead {
  /// What one header line did to the head.
  enum class Step {
    kLine,           // a header line of the head being read, or a trailer line after it
    kAnswerStarted,  // a status line: a new answer (a followed redirect, a final answer)
    kHeadEnded,      // the empty line that completes the head
  };

  int status = 0;
  std::string etag;
  std::string lastModified;
  std::string retryAfter;
  std::string contentRange;
  /// The last Content-Type value as received; empty when the answer had none.
  std::string contentType;
  /// The Content-Encoding values in order, joined by ", "; empty when the answer had none.
  std::string contentEncoding;
  /// Whether the answer had a Location line (a redirect that can be followed).
  bool hasLocation = false;
  /// The head as it arrived: the status line and the header lines, each with "\r\n" as its line
  /// end, then the empty line once the head is complete. Lines after that (trailers) are not
  /// part of it; empty until a status line arrives.
  std::string block;
  /// Whether block holds a complete head.
  bool complete = false;

  /// One header line, its line end included or not. Throws std::bad_alloc when out of memory.
  Step OnHeaderLine(std::string_view line);

  /// The value to send in If-Range to ask for the rest of this same version: a strong ETag,
  /// else Last-Modified; empty when the answer had neither (a weak ETag cannot be used).
  std::string Validator() const;

  /// Whether the body is coded: a Content-Encoding other than "identity" (case ignored).
  bool Coded() const;

 private:
  // The head's lines as they stand, for block and complete.
  Step AddToBlock(std::string_view line);
};

}  // namespace quellora
