// The run's cookie store (--cookies): the light check of the file, loading it through libcurl's
// cookie engine, and both faces of the transfer core sending from it and adding to it.
#include "http/cookie_jar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "http/download.h"
#include "http/transfer_policy.h"
#include "http/web_fetch.h"
#include "support/proxy_variables.h"
#include "support/recording_server.h"
#include "support/scratch_folder.h"

namespace quellora {
namespace {

using testing::RecordingServer;
using testing::ScratchFolder;
using testing::WriteWholeFile;

// The items of a Cookie line, sorted (libcurl orders them by path, domain and name length).
std::vector<std::string> Items(const std::string& line) {
  // Splits on the two-character separator "; " and sorts the pieces, so the comparison ignores
  // libcurl's order; "b=2; a=1" gives {"a=1", "b=2"}, and an empty line gives an empty vector.
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start < line.size()) {
    std::size_t end = line.find("; ", start);
    if (end == std::string::npos) end = line.size();
    items.push_back(line.substr(start, end - start));
    // Steps over the separator; after the last item, start becomes size() + 2, which ends the
    // loop.
    start = end + 2;
  }
  std::sort(items.begin(), items.end());
  return items;
}

// Each case passes the whole text to HoldsCookieLine. The true cases show that comment lines,
// blank lines and CRLF ends are skipped, that a #HttpOnly_ prefix still counts as a cookie line,
// and that six or seven fields pass. Eight fields, spaces in place of tabs, an empty first field,
// a leading "# " or no text at all fail.
TEST(HoldsCookieLine, NeedsOneLineOfSevenTabSeparatedFieldsThatIsNoComment) {
  struct Case {
    std::string text;
    bool holds;
  };
  const std::vector<Case> cases = {
      {"h\tFALSE\t/\tFALSE\t0\tname\tvalue\n", true},
      {"# comment\r\n\r\nh\tFALSE\t/\tFALSE\t0\tname\tvalue\r\n", true},
      {"#HttpOnly_h\tFALSE\t/\tFALSE\t0\tname\tvalue", true},
      {"h\tFALSE\t/\tFALSE\t0\tname\t", true},  // an empty value
      {"h\tFALSE\t/\tFALSE\t0\tname", true},    // libcurl reads 6 fields as an empty value
      {"# h\tFALSE\t/\tFALSE\t0\tname\tvalue\n", false},
      {"h\tFALSE\t/\tFALSE\t0\n", false},
      {"h FALSE / FALSE 0 name value\n", false},
      {"h\tFALSE\t/\tFALSE\t0\tname\tvalue\textra\n", false},
      {"\tFALSE\t/\tFALSE\t0\tname\tvalue\n", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HoldsCookieLine(c.text), c.holds) << c.text;
}

// Load returns nullptr and fills error in three cases. A missing path carries the system's
// message, a folder is named as a folder, and a file of comments only is rejected for holding no
// cookie line.
TEST(CookieJarLoad, SaysWhyAFileCannotServe) {
  ScratchFolder folder;
  std::string error;
  EXPECT_EQ(CookieJar::Load(folder.path() / "missing.txt", error), nullptr);
  EXPECT_EQ(error, "cannot read the cookie file \"" + (folder.path() / "missing.txt").string() +
                       "\": No such file or directory");
  EXPECT_EQ(CookieJar::Load(folder.path(), error), nullptr);
  EXPECT_EQ(error,
            "cannot read the cookie file \"" + folder.path().string() + "\": it is a folder");
  WriteWholeFile(folder.path() / "empty.txt", "# Netscape HTTP Cookie File\n");
  EXPECT_EQ(CookieJar::Load(folder.path() / "empty.txt", error), nullptr);
  EXPECT_NE(error.find("holds no cookie line"), std::string::npos) << error;
}

// The line with expiry 1000000000 is the one dropped, while the session cookie (expiry 0) and the
// #HttpOnly_ line survive. Each line comes back without its newline, and the lines are sorted so
// their order does not matter.
TEST(CookieJarLoad, LibcurlReadsTheCookiesAndDropsExpiredOnes) {
  ScratchFolder folder;
  WriteWholeFile(folder.path() / "c.txt",
                 "a.test\tFALSE\t/\tFALSE\t0\tkept\t1\n"
                 "a.test\tFALSE\t/\tFALSE\t1000000000\tgone\t2\n"
                 "#HttpOnly_.b.test\tTRUE\t/x\tTRUE\t4102444800\tsecret\t3\n");
  std::string error;
  const std::shared_ptr<CookieJar> jar = CookieJar::Load(folder.path() / "c.txt", error);
  ASSERT_NE(jar, nullptr) << error;
  std::vector<std::string> lines = jar->Lines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines,
            (std::vector<std::string>{"#HttpOnly_.b.test\tTRUE\t/x\tTRUE\t4102444800\tsecret\t3",
                                      "a.test\tFALSE\t/\tFALSE\t0\tkept\t1"}));
}

// Pages and audio send the store's cookies for their host, and a cookie an answer sets is kept
// for the next request; the file is never written.
class CookieTransfers : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteWholeFile(file_,
                   "127.0.0.1\tFALSE\t/\tFALSE\t0\tfromfile\t1\n"
                   "other.test\tFALSE\t/\tFALSE\t0\tforeign\t2\n");
    std::string error;
    std::shared_ptr<CookieJar> jar = CookieJar::Load(file_, error);
    ASSERT_NE(jar, nullptr) << error;
    // The previous policy is kept so TearDown can put it back; without that, the jar would stay in
    // the shared policy for later tests.
    saved_ = GetTransferPolicy();
    TransferPolicy policy = saved_;
    policy.cookies = std::move(jar);
    SetTransferPolicy(policy);
  }
  void TearDown() override { SetTransferPolicy(saved_); }

  TransferPolicy saved_;
  testing::WithoutProxyVariables cleanEnvironment_;
  ScratchFolder folder_;
  // Declared after folder_ because members are built in order of declaration, so the folder exists
  // before this path is made from it.
  std::filesystem::path file_ = folder_.path() / "cookies.txt";
  // Only /set answers with Set-Cookie, so any later request that carries fresh=2 shows the jar
  // kept it.
  RecordingServer server_{[](const httplib::Request& request, httplib::Response& response) {
    if (request.path == "/set") response.set_header("Set-Cookie", "fresh=2; Path=/");
    response.set_content("ok", "audio/mpeg");
  }};
};

// Three requests in order: /set and /page through WebFetch, then /audio through
// HttpReadFileChecked. The first carries only the file's cookie, and the next two also carry
// fresh=2 from the first answer, so both faces share one jar.
TEST_F(CookieTransfers, BothFacesSendAndKeepCookies) {
  WebResponse first;
  EXPECT_EQ(WebFetch(server_.Origin() + "/set", first), "ok");
  EXPECT_EQ(first.statusText, "200 OK");
  WebResponse second;
  EXPECT_EQ(WebFetch(server_.Origin() + "/page", second), "ok");
  Bytes audio;
  EXPECT_TRUE(HttpReadFileChecked(server_.Origin() + "/audio", audio).done());

  const std::vector<testing::RecordedRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  using Cookies = std::vector<std::string>;
  EXPECT_EQ(Items(requests[0].Header("Cookie")), Cookies{"fromfile=1"});
  EXPECT_EQ(Items(requests[1].Header("Cookie")), (Cookies{"fresh=2", "fromfile=1"}));
  EXPECT_EQ(Items(requests[2].Header("Cookie")), (Cookies{"fresh=2", "fromfile=1"}));
  // Exactly one Cookie header per request, so the store's cookies are not added twice.
  for (const auto& request : requests) EXPECT_EQ(request.HeaderCount("Cookie"), 1);
  // The file is read back byte for byte, so the cookie the server set was kept in memory only.
  EXPECT_EQ(testing::ReadWholeFile(file_),
            "127.0.0.1\tFALSE\t/\tFALSE\t0\tfromfile\t1\n"
            "other.test\tFALSE\t/\tFALSE\t0\tforeign\t2\n");
}

}  // namespace
}  // namespace quellora
