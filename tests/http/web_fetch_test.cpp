// WebFetch against a socket-level server on 127.0.0.1 that records every request byte for byte.
#include "http/web_fetch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/codepage.h"
#include "support/raw_http_server.h"
#include "support/socket_servers.h"

namespace quellora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::RawHttpServer;
using testing::RawReply;
using testing::RawRequest;
using ::testing::StartsWith;

// The default header lines WebFetch sends. PlainFetchSendsExactlyTheDefaultBlock checks that they
// follow Host in this order.
const std::string kUserAgent =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
const std::string kAccept = "Accept: text/html, application/xhtml+xml, */*";
const std::string kAcceptEncoding = "Accept-Encoding: gbk, GB2312";
const std::string kAcceptLanguage = "Accept-Language: zh-cn";
const std::string kContentType = "Content-Type: application/x-www-form-urlencoded";
const std::string kCacheControl = "Cache-Control: no-cache";

// Builds a 200 answer with body and the given extra header lines.
RawReply Ok(const std::string& body, std::vector<std::string> headers = {}) {
  return RawReply{RawHttpServer::Answer("200 OK", headers, body)};
}

// Header lines other than the layer's Host and Content-Length lines.
std::vector<std::string> LinesBesidesLayer(const RawRequest& request) {
  // Filters by exact-case prefix, so a header written as host: would stay in the list.
  std::vector<std::string> lines;
  for (const std::string& line : request.headerLines) {
    // rfind with position 0 can only match at the start, so this is a starts-with test.
    if (line.rfind("Host: ", 0) == 0 || line.rfind("Content-Length: ", 0) == 0) continue;
    lines.push_back(line);
  }
  return lines;
}

TEST(WebFetch, PlainFetchSendsExactlyTheDefaultBlock) {
  RawHttpServer server([](const RawRequest&) { return Ok("hello", {"Content-Type: text/plain"}); });
  WebResponse response;
  // Path and query both go into the request target unchanged.
  EXPECT_EQ(WebFetch(server.Origin() + "/a/b?c=1", response), "hello");

  const std::vector<RawRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_THAT(requests[0].head, StartsWith("GET /a/b?c=1 HTTP/1.1\r\n"));
  // ElementsAre checks both the lines and their order: Host first, then the six defaults, and
  // nothing else, so a GET without a body carries no Content-Length.
  EXPECT_THAT(requests[0].headerLines,
              ElementsAre("Host: 127.0.0.1:" + std::to_string(server.Port()), kUserAgent, kAccept,
                          kAcceptEncoding, kAcceptLanguage, kContentType, kCacheControl));
  EXPECT_EQ(response.statusText, "200 OK");
  EXPECT_THAT(response.responseHeaders, StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(response.responseHeaders, HasSubstr("\r\nContent-Type: text/plain\r\n"));
  // The stored response head keeps its closing blank line.
  EXPECT_EQ(response.responseHeaders.substr(response.responseHeaders.size() - 4), "\r\n\r\n");
  // responseBytes holds the raw body, with no conversion applied.
  EXPECT_EQ(response.responseBytes, Bytes({'h', 'e', 'l', 'l', 'o'}));
  EXPECT_TRUE(response.bodyComplete);
}

TEST(WebFetch, OneLinerReturnsTheBody) {
  RawHttpServer server([](const RawRequest&) { return Ok("page"); });
  // The one-argument form returns only the body.
  EXPECT_EQ(WebFetch(server.Origin() + "/"), "page");
}

TEST(WebFetch, AddressWithoutPathRequestsTheRoot) {
  RawHttpServer server([](const RawRequest&) { return Ok(""); });
  WebFetch(server.Origin());
  // Here the recorded target is just /, without ?c=1, just as for the bare origin.
  WebFetch(server.Origin() + "?c=1");
  const std::vector<RawRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/");
  EXPECT_EQ(requests[1].target, "/");
}

TEST(WebFetch, TargetInTheProgramCodePageGoesOutAsUtf8PercentEncoding) {
  RawHttpServer server([](const RawRequest&) { return Ok(""); });
  // FromUtf8 converts into the program code page. The target must go out converted back to UTF-8
  // and percent-encoded, with the space as %20.
  WebFetch(server.Origin() + "/search/" + FromUtf8("有声 书"));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].target, "/search/%E6%9C%89%E5%A3%B0%20%E4%B9%A6");
}

TEST(WebFetch, ExtraHeadersComeFirstAndSuppressDefaultsByTheirCaseRules) {
  RawHttpServer server([](const RawRequest&) { return Ok(""); });
  WebRequest request;
  request.address = server.Origin() + "/x";
  // Three lines joined by CRLF with no trailing CRLF: user-agent and content-type in lower case,
  // plus one new header.
  request.extraHeaders = "user-agent: probe/1\r\ncontent-type: text/plain\r\nX-Trace: 7";
  WebResponse response;
  WebFetch(request, response);
  ASSERT_EQ(server.Requests().size(), 1u);
  // The caller's lines go first, in their order. Lower-case user-agent removes the default
  // User-Agent, but lower-case content-type leaves the default Content-Type in place.
  EXPECT_THAT(LinesBesidesLayer(server.Requests()[0]),
              ElementsAre("user-agent: probe/1", "content-type: text/plain", "X-Trace: 7", kAccept,
                          kAcceptEncoding, kAcceptLanguage, kContentType, kCacheControl));
}

TEST(WebFetch, CallersAcceptReplacesTheDefaultAndNoOtherIsAdded) {
  RawHttpServer server([](const RawRequest&) { return Ok(""); });
  WebRequest request;
  request.address = server.Origin() + "/x";
  // Upper-case ACCEPT still suppresses the default Accept line, and the count below shows the
  // recorded lookup ignores case.
  request.extraHeaders = "ACCEPT: application/json";
  WebResponse response;
  WebFetch(request, response);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].HeaderCount("Accept"), 1);
  EXPECT_EQ(server.Requests()[0].Header("Accept"), "application/json");
}

TEST(WebFetch, NoAcceptLineWhenTheBlockMentionsItElsewhere) {
  RawHttpServer server([](const RawRequest&) { return Ok(""); });
  WebRequest request;
  request.address = server.Origin() + "/x";
  // The default Accept is dropped because the text Accept: appears in the block, even inside
  // another header's value; Accept-Encoding still goes out.
  request.extraHeaders = "X-Note: Accept: none";
  WebResponse response;
  WebFetch(request, response);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].HeaderCount("Accept"), 0);
  EXPECT_EQ(server.Requests()[0].HeaderCount("Accept-Encoding"), 1);
}

struct MethodCase {
  std::int32_t method;
  const char* verb;
};

class WebFetchMethodTest : public ::testing::TestWithParam<MethodCase> {};

TEST_P(WebFetchMethodTest, SendsTheVerb) {
  RawHttpServer server([](const RawRequest& r) {
    // A HEAD request is answered without a body; every other verb gets ok.
    return RawReply{RawHttpServer::Answer("200 OK", {}, r.method == "HEAD" ? "" : "ok")};
  });
  WebRequest request;
  request.address = server.Origin() + "/m";
  request.method = GetParam().method;
  WebResponse response;
  WebFetch(request, response);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].method, GetParam().verb);
  EXPECT_EQ(response.statusText, "200 OK");
}

// Codes 0 to 3 map to GET, POST, HEAD and PUT; 4 and -1 lie outside that range and fall back to
// GET.
INSTANTIATE_TEST_SUITE_P(Codes, WebFetchMethodTest,
                         ::testing::Values(MethodCase{0, "GET"}, MethodCase{1, "POST"},
                                           MethodCase{2, "HEAD"}, MethodCase{3, "PUT"},
                                           MethodCase{4, "GET"}, MethodCase{-1, "GET"}));

TEST(WebFetch, HeadReadsTheHeadersWithoutABody) {
  RawHttpServer server([](const RawRequest&) {
    // Announces 1000 bytes but sends none. A client reading the body would wait, so a prompt
    // return shows HEAD skips it.
    return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nX-Size: big\r\n\r\n"};
  });
  WebRequest request;
  request.address = server.Origin() + "/h";
  request.method = kMethodHead;
  WebResponse response;
  EXPECT_EQ(WebFetch(request, response), "");
  EXPECT_EQ(response.statusText, "200 OK");
  EXPECT_THAT(response.responseHeaders, HasSubstr("X-Size: big"));
  EXPECT_TRUE(response.responseBytes.empty());
}

TEST(WebFetch, PostSendsTheBodyAsItsBytes) {
  RawHttpServer server([](const RawRequest&) { return Ok("done"); });
  WebRequest request;
  request.address = server.Origin() + "/form";
  request.method = kMethodPost;
  // The non-ASCII part is in the program code page. The body must arrive byte for byte, not
  // converted to UTF-8 as the target is.
  request.postData = "name=" + FromUtf8("中") + "&x=1";
  WebResponse response;
  EXPECT_EQ(WebFetch(request, response), "done");
  ASSERT_EQ(server.Requests().size(), 1u);
  const RawRequest got = server.Requests()[0];
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.body, request.postData);
  // Content-Length counts the bytes of postData.
  EXPECT_EQ(got.Header("Content-Length"), std::to_string(request.postData.size()));
  // Exactly one Content-Type, the default, because the caller gave none.
  EXPECT_EQ(got.HeaderCount("Content-Type"), 1);
  EXPECT_EQ(got.Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST(WebFetch, LargePostGoesOutWithoutWaitingForContinue) {
  RawHttpServer server([](const RawRequest&) { return Ok("done"); });
  WebRequest request;
  request.address = server.Origin() + "/upload";
  request.method = kMethodPut;
  // 3 << 20 is 3,145,728 bytes. The request must carry no Expect header and the whole body must
  // arrive in one request.
  request.postData = Text(3 << 20, 'p');
  request.extraHeaders = "content-type: text/plain";
  WebResponse response;
  EXPECT_EQ(WebFetch(request, response), "done");
  ASSERT_EQ(server.Requests().size(), 1u);
  const RawRequest got = server.Requests()[0];
  EXPECT_EQ(got.method, "PUT");
  EXPECT_EQ(got.body.size(), request.postData.size());
  EXPECT_EQ(got.HeaderCount("Expect"), 0);
  // Lower-case content-type does not suppress the default line: both go out.
  EXPECT_EQ(got.HeaderCount("Content-Type"), 2);
}

TEST(WebFetch, ReturnsA404BodyWithItsStatusText) {
  RawHttpServer server([](const RawRequest&) {
    return RawReply{RawHttpServer::Answer("404 Not Found", {}, "no such page")};
  });
  WebResponse response;
  // A 404 body is returned as the text like any other body; only statusText shows the error.
  EXPECT_EQ(WebFetch(server.Origin() + "/missing", response), "no such page");
  EXPECT_EQ(response.statusText, "404 Not Found");
}

// Only /start redirects, with a Location and a cookie; every other target gets the final page.
RawReply RedirectingSite(const RawRequest& r) {
  if (r.target == "/start") {
    return RawReply{RawHttpServer::Answer(
        "302 Found", {"Location: /final", "Set-Cookie: sid=abc; Path=/"}, "moved")};
  }
  return Ok("final page");
}

TEST(WebFetch, FollowsRedirectsAndDescribesTheFinalResponse) {
  RawHttpServer server(RedirectingSite);
  WebResponse response;
  // Pre-filled so the test can see that following a redirect leaves redirectTarget untouched.
  response.redirectTarget = "kept";
  EXPECT_EQ(WebFetch(server.Origin() + "/start", response), "final page");
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].target, "/final");
  EXPECT_EQ(response.statusText, "200 OK");
  EXPECT_THAT(response.responseHeaders, StartsWith("HTTP/1.1 200 OK\r\n"));
  // responseHeaders describes only the final answer, not the 302.
  EXPECT_THAT(response.responseHeaders, ::testing::Not(HasSubstr("Location")));
  EXPECT_EQ(response.redirectTarget, "kept");
  // The final answer set no cookie, and the redirect's cookie is not reported in newCookies.
  EXPECT_EQ(response.newCookies, "");
  // Without cookies there is no cookie engine: the redirect's cookie is not sent on.
  EXPECT_EQ(server.Requests()[1].HeaderCount("Cookie"), 0);
}

TEST(WebFetch, NoRedirectReturnsTheRedirectAnswer) {
  RawHttpServer server(RedirectingSite);
  WebRequest request;
  request.address = server.Origin() + "/start";
  request.noRedirect = true;
  WebResponse response;
  // With noRedirect the 302 itself comes back: its body, its Location in redirectTarget, and its
  // cookie without the Path attribute.
  EXPECT_EQ(WebFetch(request, response), "moved");
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(response.statusText, "302 Found");
  EXPECT_EQ(response.redirectTarget, "/final");
  EXPECT_EQ(response.newCookies, "sid=abc");
}

TEST(WebFetch, CookieSetByARedirectGoesWithTheFollowedRequestWhenCookiesArePresent) {
  RawHttpServer server(RedirectingSite);
  WebRequest request;
  request.address = server.Origin() + "/start";
  // A present but empty cookies value is enough to turn on cookie handling across the redirect.
  request.cookies = Text();
  WebResponse response;
  EXPECT_EQ(WebFetch(request, response), "final page");
  const std::vector<RawRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].HeaderCount("Cookie"), 0);  // present but empty: no Cookie line
  EXPECT_EQ(requests[1].Header("Cookie"), "sid=abc");
  // The final response set nothing, so the caller's text only loses its blanks.
  EXPECT_EQ(request.cookies, Text());
}

TEST(WebFetch, CallersCookiesAreSentAndMergedWithTheResponsesCookies) {
  RawHttpServer server([](const RawRequest&) {
    // Set-Cookie is read in any case. Tracing from a=1; b=2: b becomes 3, d=4 is added, and
    // a=deleted drops a, leaving b=3;d=4; with a trailing semicolon.
    return Ok("", {"Set-Cookie: b=3; Path=/", "set-cookie: d=4", "Set-Cookie: a=deleted"});
  });
  WebRequest request;
  request.address = server.Origin() + "/c";
  request.cookies = Text("a=1; b=2");
  WebResponse response;
  WebFetch(request, response);
  ASSERT_EQ(server.Requests().size(), 1u);
  // The caller's text goes out as given, as a single Cookie line.
  EXPECT_EQ(server.Requests()[0].Header("Cookie"), "a=1; b=2");
  EXPECT_EQ(server.Requests()[0].HeaderCount("Cookie"), 1);
  EXPECT_EQ(request.cookies, Text("b=3;d=4;"));
  // newCookies lists every cookie set, a=deleted included, joined by semicolons with no trailing
  // one.
  EXPECT_EQ(response.newCookies, "b=3;d=4;a=deleted");
}

TEST(WebFetch, WithoutCookiesNewCookiesAreCollectedButNothingIsMerged) {
  RawHttpServer server([](const RawRequest&) { return Ok("", {"Set-Cookie: b=3; Path=/"}); });
  WebRequest request;
  request.address = server.Origin() + "/c";
  WebResponse response;
  WebFetch(request, response);
  EXPECT_EQ(response.newCookies, "b=3");
  // cookies stays without a value, because merging happens only when the caller supplied cookies.
  EXPECT_FALSE(request.cookies.has_value());
  EXPECT_EQ(server.Requests()[0].HeaderCount("Cookie"), 0);
}

TEST(WebFetch, ServerCredentialsOnlyWhenBothAreGiven) {
  RawHttpServer server([](const RawRequest& r) {
    // "user:pa ss" in base64.
    if (r.Header("Authorization") == "Basic dXNlcjpwYSBzcw==") return Ok("secret");
    return RawReply{RawHttpServer::Answer("401 Unauthorized",
                                          {"WWW-Authenticate: Basic realm=\"r\""}, "denied")};
  });
  WebRequest request;
  request.address = server.Origin() + "/private";
  // A name alone sends no Authorization, so the 401 body comes back as the text.
  request.userName = "user";
  WebResponse onlyName;
  EXPECT_EQ(WebFetch(request, onlyName), "denied");
  EXPECT_EQ(onlyName.statusText, "401 Unauthorized");

  request.password = "pa ss";
  WebResponse both;
  EXPECT_EQ(WebFetch(request, both), "secret");
  EXPECT_EQ(both.statusText, "200 OK");
}

struct PageCase {
  const char* name;
  std::string body;
  std::string contentType;
  std::string expected;  // in the program's code page
};

// Produces the page bytes in the given charset; a failed conversion yields a marker text that
// cannot match any expected page.
Text Encoded(const std::string& utf8, const char* charset) {
  return ConvertStrict(utf8, "UTF-8", charset).value_or("conversion failed");
}

std::vector<PageCase> PageCases() {
  // UTF-8 literals; each case expects its page converted into the program code page.
  const std::string utf8Page = "<html><meta charset=\"utf-8\"><title>有声专辑</title></html>";
  const std::string big5Page = "<meta charset=big5><p>繁體小說</p>";
  const std::string gbkCapitals = "<META CHARSET=\"GBK\"><p>简体</p>";
  // With an unknown charset, the bytes, already in the program code page, must come back
  // unchanged.
  const std::string unknown = "<meta charset=x-unknown-set><p>" + FromUtf8("正文") + "</p>";
  // JSON has no meta tag, so only the Content-Type charset declares UTF-8.
  const std::string json = R"({"album_title":"专辑","title":"第一集"})";
  // No declaration anywhere, so the body is expected back exactly as sent.
  const std::string undeclared = "<p>" + FromUtf8("没有声明的页面") + "</p>";
  return {
      {"Utf8Meta", utf8Page, "text/html", FromUtf8(utf8Page)},
      {"Big5Meta", Encoded(big5Page, "BIG5"), "text/html", FromUtf8(big5Page)},
      {"GbkInCapitals", Encoded(gbkCapitals, "GBK"), "text/html", FromUtf8(gbkCapitals)},
      {"UnknownCharset", unknown, "text/html", unknown},
      {"JsonByContentType", json, "application/json; charset=utf-8", FromUtf8(json)},
      {"UndeclaredGbk", undeclared, "text/html", undeclared},
  };
}

class WebFetchPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(WebFetchPageTest, DecodesToTheProgramCodePage) {
  const PageCase& page = GetParam();
  RawHttpServer server(
      [&](const RawRequest&) { return Ok(page.body, {"Content-Type: " + page.contentType}); });
  WebResponse response;
  EXPECT_EQ(WebFetch(server.Origin() + "/page", response), page.expected);
  // responseBytes holds the body as received, before any decoding.
  EXPECT_EQ(response.responseBytes, Bytes(page.body.begin(), page.body.end()));
}

INSTANTIATE_TEST_SUITE_P(Pages, WebFetchPageTest, ::testing::ValuesIn(PageCases()),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                           // Names each instance after its case, so a failure shows which page
                           // broke.
                           return info.param.name;
                         });

}  // namespace
}  // namespace quellora
