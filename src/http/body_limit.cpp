/*
 * Enforces a cap on body size as libcurl reports headers and body chunks. OnHeaderLine tracks each
 * answer's status, Location and announced length, and can refuse at the end of the head. OnBody
 * counts the bytes received. A false return from either means stop, with exceeded_ set.
 */
#include "http/body_limit.h"

#include <cstdint>

#include "http/answer_head.h"
#include "runtime/ascii.h"

namespace quellora {
namespace {

std::string_view TrimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::int64_t ParseContentLength(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  // At most 18 digits keeps length below 10^18, so it cannot overflow int64_t.
  if (value.empty() || value.size() > 18) return -1;
  std::int64_t length = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return -1;
    length = length * 10 + (c - '0');
  }
  return length;
}

BodyLimit::BodyLimit(std::int64_t limit, bool expectBody, bool followsRedirects)
    : limit_(limit > 0 ? limit : 0), expectBody_(expectBody), followsRedirects_(followsRedirects) {}

bool BodyLimit::OnHeaderLine(std::string_view line) {
  line = TrimLineEnd(line);
  if (line.substr(0, 5) == "HTTP/") {
    status_ = HttpStatusCode(line);
    hasLocation_ = false;
    headEnded_ = false;
    announced_ = -1;
    // A new answer, such as a redirect or an interim one, resets the count, so only the final body
    // is measured.
    received_ = 0;
  } else if (headEnded_) {
    // Trailer lines after a chunked body: no longer part of the head.
  } else if (line.empty()) {
    headEnded_ = true;
    if (announced_ > limit_ && DeliversBody()) {
      exceeded_ = true;
      return false;
    }
  } else if (StartsWithIgnoringAsciiCase(line, "Content-Length:")) {
    announced_ = ParseContentLength(line.substr(15));
  } else if (StartsWithIgnoringAsciiCase(line, "Location:")) {
    hasLocation_ = true;
  }
  return true;
}

bool BodyLimit::OnBody(std::size_t size) {
  // received_ never passes limit_, so the difference is never negative. Example: limit 100 with 90
  // received, and a 20-byte chunk exceeds it.
  if (static_cast<std::uint64_t>(size) > static_cast<std::uint64_t>(limit_ - received_)) {
    exceeded_ = true;
    return false;
  }
  received_ += static_cast<std::int64_t>(size);
  return true;
}

bool BodyLimit::DeliversBody() const {
  if (!expectBody_) return false;
  if (status_ < 200 || status_ == 204 || status_ == 304) return false;
  const bool redirect =
      status_ == 301 || status_ == 302 || status_ == 303 || status_ == 307 || status_ == 308;
  // A followed redirect's body is skipped, so its Content-Length is not held against the limit.
  return !(followsRedirects_ && redirect && hasLocation_);
}

}  // namespace quellora
