// The header lines of an HTTP answer that a download needs to retry and resume: the status, the
// validators (ETag, Last-Modified), Retry-After and Content-Range. Fed line by line as libcurl
// hands the head over; a status line starts a new answer, so after redirects it describes the
// last one.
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
  int status = 0;
  std::string etag;
  std::string lastModified;
  std::string retryAfter;
  std::string contentRange;

  /// One header line, its line end included or not.
  void OnHeaderLine(std::string_view line);

  /// The value to send in If-Range to ask for the rest of this same version: a strong ETag,
  /// else Last-Modified; empty when the answer had neither (a weak ETag cannot be used).
  std::string Validator() const;
};

}  // namespace quellora
