/*
 * Checks two parts of reading an answer's head. ParseContentRange turns a Content-Range value into
 * first, last and total, or gives nothing. AnswerHead takes header lines one at a time and keeps
 * only the fields of the latest answer. Each status line starts a new answer and clears the ETag,
 * Retry-After, Location, Content-Type and Content-Encoding of the answer before it. Validator()
 * chooses a strong ETag over Last-Modified, and Coded() tells whether the joined Content-Encoding
 * names any coding other than identity.
 */
#include "http/answer_head.h"

#include <gtest/gtest.h>

#include <vector>

namespace quellora {
namespace {

// One row holds the header value, whether it should parse, and the three numbers it should give; a
// total of -1 stands for an unknown length, written as "*".
struct RangeCase {
  const char* value;
  bool valid;
  std::int64_t first;
  std::int64_t last;
  std::int64_t total;
};

TEST(ParseContentRange, ReadsTheFormsOfA206Answer) {
  const RangeCase cases[] = {
      {"bytes 0-99/100", true, 0, 99, 100},
      {" bytes 7000-19999/20000 ", true, 7000, 19999, 20000},
      {"BYTES 5-5/6", true, 5, 5, 6},
      {"bytes 10-19/*", true, 10, 19, -1},
      {"bytes 10-9/100", false, 0, 0, 0},  // last before first
      {"bytes 0-99/99", false, 0, 0, 0},   // total not past last
      {"bytes */100", false, 0, 0, 0},     // the form of a 416 answer
      {"bytes -5-10/20", false, 0, 0, 0},  // signed
      {"items 0-1/2", false, 0, 0, 0},     // another unit
      {"bytes 0-1", false, 0, 0, 0},       // no total
      {"", false, 0, 0, 0},
  };
  // ASSERT_EQ ends the whole test at the first row whose validity is wrong, and continue skips
  // rows that did not parse, so the field checks never read an empty optional.
  for (const RangeCase& c : cases) {
    const std::optional<ContentRange> range = ParseContentRange(c.value);
    ASSERT_EQ(range.has_value(), c.valid) << c.value;
    if (!range) continue;
    EXPECT_EQ(range->first, c.first) << c.value;
    EXPECT_EQ(range->last, c.last) << c.value;
    EXPECT_EQ(range->total, c.total) << c.value;
  }
}

TEST(AnswerHead, DescribesTheLastAnswerAfterARedirect) {
  AnswerHead head;
  head.OnHeaderLine("HTTP/1.1 302 Found\r\n");
  head.OnHeaderLine("ETag: \"old\"\r\n");
  head.OnHeaderLine("Retry-After: 9\r\n");
  // The blank line ends the 302's head, and the 206 status line that follows drops the 302's ETag
  // and Retry-After.
  head.OnHeaderLine("\r\n");
  head.OnHeaderLine("HTTP/1.0 206 Partial Content\r\n");
  // The header name matches in any case, and the value is trimmed of spaces and CRLF, which leaves
  // exactly "bytes 1-2/3".
  head.OnHeaderLine("content-range:  bytes 1-2/3 \r\n");
  head.OnHeaderLine("Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n");
  EXPECT_EQ(head.status, 206);
  EXPECT_EQ(head.etag, "");
  EXPECT_EQ(head.retryAfter, "");
  EXPECT_EQ(head.contentRange, "bytes 1-2/3");
  // No ETag is left, so Validator() falls back to Last-Modified.
  EXPECT_EQ(head.Validator(), "Sun, 06 Nov 1994 08:49:37 GMT");
}

TEST(AnswerHead, ValidatorPrefersAStrongETagAndSkipsAWeakOne) {
  AnswerHead head;
  // Lines without a trailing CRLF are read the same as lines with one.
  head.OnHeaderLine("HTTP/1.1 200 OK");
  head.OnHeaderLine("ETag: W/\"weak\"");
  // A weak W/ ETag alone gives no validator, only an empty string.
  EXPECT_EQ(head.Validator(), "");
  head.OnHeaderLine("Last-Modified: Mon, 07 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(head.Validator(), "Mon, 07 Nov 1994 08:49:37 GMT");
  head.OnHeaderLine("ETag: \"strong\"");
  EXPECT_EQ(head.Validator(), "\"strong\"");
  // A header whose name only begins like one of these is another header.
  head.OnHeaderLine("ETagged: \"x\"");
  // "ETagged" matches "ETag" only as a prefix, so it is not taken as an ETag and the strong value
  // stays.
  EXPECT_EQ(head.etag, "\"strong\"");
}

TEST(AnswerHead, ReadsWhatTheBodyIsAndForgetsItAtTheNextAnswer) {
  AnswerHead head;
  head.OnHeaderLine("HTTP/1.1 302 Found\r\n");
  head.OnHeaderLine("Location: /b\r\n");
  head.OnHeaderLine("Content-Type: text/html\r\n");
  head.OnHeaderLine("Content-Encoding: gzip\r\n");
  EXPECT_TRUE(head.hasLocation);
  EXPECT_TRUE(head.Coded());
  head.OnHeaderLine("\r\n");
  head.OnHeaderLine("HTTP/1.1 200 OK\r\n");
  EXPECT_FALSE(head.hasLocation);
  EXPECT_EQ(head.contentType, "");
  EXPECT_EQ(head.contentEncoding, "");
  EXPECT_FALSE(head.Coded());
  head.OnHeaderLine("content-type:  audio/mpeg \r\n");
  head.OnHeaderLine("Content-Type: audio/mp3\r\n");
  // A repeated Content-Type replaces the earlier value, while repeated Content-Encoding lines are
  // joined.
  EXPECT_EQ(head.contentType, "audio/mp3");
}

TEST(AnswerHead, OnlyACodingOtherThanIdentityCodesTheBody) {
  struct Case {
    std::vector<const char*> lines;
    const char* joined;
    bool coded;
  };
  // Two Content-Encoding lines are joined as "gzip, identity" in the order they came. An empty
  // value adds nothing. Coded() is true as soon as any listed coding is something other than
  // identity, in any case, so "identity, br" counts as coded.
  const Case cases[] = {
      {{}, "", false},
      {{"Content-Encoding: identity"}, "identity", false},
      {{"Content-Encoding: IDENTITY"}, "IDENTITY", false},
      {{"Content-Encoding:"}, "", false},
      {{"Content-Encoding: gzip"}, "gzip", true},
      {{"Content-Encoding: identity, br"}, "identity, br", true},
      {{"Content-Encoding: gzip", "Content-Encoding: identity"}, "gzip, identity", true},
      {{"Content-Encoding: x-unknown"}, "x-unknown", true},
  };
  for (const Case& c : cases) {
    AnswerHead head;
    head.OnHeaderLine("HTTP/1.0 200 OK");
    for (const char* line : c.lines) head.OnHeaderLine(line);
    EXPECT_EQ(head.contentEncoding, c.joined);
    EXPECT_EQ(head.Coded(), c.coded) << c.joined;
  }
}

}  // namespace
}  // namespace quellora
