/*
 * Reads the header lines libcurl passes for each answer, redirects and interim answers included,
 * into an AnswerHead. OnHeaderLine first lets AddToBlock keep the raw head of the newest answer,
 * then fills in the fields it reads. A new status line clears those fields, so they describe the
 * last answer begun. ParseContentRange, Coded and Validator interpret them.
 */
#include "http/answer_head.h"

#include "http/body_limit.h"
#include "runtime/ascii.h"

namespace quellora {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The value of line when it is header name ("Name:" without the colon), else std::nullopt.
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view name) {
  // The colon must follow the name directly, so neither "ETagX:" nor "ETag :" matches "ETag".
  if (line.size() <= name.size() || line[name.size()] != ':') return std::nullopt;
  if (!StartsWithIgnoringAsciiCase(line, name)) return std::nullopt;
  return Trim(line.substr(name.size() + 1));
}

}  // namespace

int HttpStatusCode(std::string_view line) {
  const std::size_t space = line.find(' ');
  // The status is the three digits after the first space. "HTTP/1.1 404 Not Found" gives 404 and
  // "HTTP/2 200" gives 200; a shorter line or non-digits give 0.
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  int code = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  value = Trim(value);
  if (!StartsWithIgnoringAsciiCase(value, "bytes ")) return std::nullopt;
  value = Trim(value.substr(6));
  const std::size_t dash = value.find('-');
  const std::size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return std::nullopt;
  }
  ContentRange range;
  range.first = ParseContentLength(value.substr(0, dash));
  range.last = ParseContentLength(value.substr(dash + 1, slash - dash - 1));
  const std::string_view total = value.substr(slash + 1);
  range.total = total == "*" ? -1 : ParseContentLength(total);
  // ParseContentLength's -1 for a bad number fails one of these checks: a bad first is negative, a
  // bad last falls below first, and a bad total is not above last.
  if (range.first < 0 || range.last < range.first) return std::nullopt;
  if (total != "*" && range.total <= range.last) return std::nullopt;
  return range;
}

AnswerHead::Step AnswerHead::AddToBlock(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // Each status line, whether after a redirect or an interim answer, starts the block afresh.
  if (line.substr(0, 5) == "HTTP/") {
    block.assign(line);
    block += "\r\n";
    complete = false;
    return Step::kAnswerStarted;
  }
  // Lines before any status line, and trailer lines after the head's empty line, stay out of the
  // block.
  if (complete || block.empty()) return Step::kLine;
  block += line;
  block += "\r\n";
  if (!line.empty()) return Step::kLine;
  complete = true;
  return Step::kHeadEnded;
}

AnswerHead::Step AnswerHead::OnHeaderLine(std::string_view line) {
  const Step step = AddToBlock(line);
  line = Trim(line);
  if (line.substr(0, 5) == "HTTP/") {
    status = HttpStatusCode(line);
    etag.clear();
    lastModified.clear();
    retryAfter.clear();
    contentRange.clear();
    contentType.clear();
    contentEncoding.clear();
    hasLocation = false;
  } else if (auto etagValue = HeaderValue(line, "ETag")) {
    etag = *etagValue;
  } else if (auto modified = HeaderValue(line, "Last-Modified")) {
    lastModified = *modified;
  } else if (auto after = HeaderValue(line, "Retry-After")) {
    retryAfter = *after;
  } else if (auto range = HeaderValue(line, "Content-Range")) {
    contentRange = *range;
  } else if (auto type = HeaderValue(line, "Content-Type")) {
    contentType = *type;
  } else if (auto coding = HeaderValue(line, "Content-Encoding")) {
    if (!coding->empty()) {
      if (!contentEncoding.empty()) contentEncoding += ", ";
      contentEncoding += *coding;
    }
  } else if (HeaderValue(line, "Location")) {
    hasLocation = true;
  }
  return step;
}

bool AnswerHead::Coded() const {
  std::string_view rest = contentEncoding;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view coding = Trim(rest.substr(0, comma));
    // Empty items and "identity" in any case do not count: "identity" alone gives false, while
    // "gzip" gives true.
    if (!coding.empty() && !EqualsIgnoringAsciiCase(coding, "identity")) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

std::string AnswerHead::Validator() const {
  // Only a quoted ETag is used. A weak one such as W/"x" starts with W, so Last-Modified is
  // returned instead, and it may be empty.
  if (!etag.empty() && etag.front() == '"') return etag;
  return lastModified;
}

}  // namespace quellora
