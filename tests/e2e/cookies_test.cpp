// --cookies: a Netscape cookie file read by libcurl's cookie engine. The service runs on
// 127.0.0.2 (for libcurl, 127.0.0.1 and localhost are secure places that get secure cookies even
// over http), the audio on another host name, localhost: each request carries exactly the cookies
// of its host, path, scheme and time, cookies set by answers join them for the rest of the run,
// and the file is left as it was.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/recording_server.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

constexpr int kExitUsage = 2;
constexpr const char* kServiceHost = "127.0.0.2";

// Cookies for the service (a session cookie, an HttpOnly one, one for /tracks only, a secure
// one, an expired one), for another host, and for the audio host.
std::string CookieFile() {
  const std::string service = kServiceHost;
  return "# Netscape HTTP Cookie File\n"
         "# written by a browser extension\n"
         "\n" +
         service + "\tFALSE\t/\tFALSE\t0\tsession\ts1\n" + "#HttpOnly_" + service +
         "\tFALSE\t/\tFALSE\t4102444800\thttponly\th\n" + service +
         "\tFALSE\t/tracks\tFALSE\t4102444800\tapi\tt1\n" + service +
         "\tFALSE\t/\tTRUE\t4102444800\tsecure\ty\n" + service +
         "\tFALSE\t/\tFALSE\t1000000000\told\tx\n" +
         "other.example\tTRUE\t/\tFALSE\t4102444800\tother\to1\n"
         "localhost\tFALSE\t/\tFALSE\t4102444800\taudio\ta1\r\n";
}

// The service on 127.0.0.2: fixed answers by request target (404 otherwise), each request's
// target and Cookie lines recorded.
class ServiceOnSecondLoopback {
 public:
  struct Seen {
    std::string target;
    int cookieLines = 0;
    std::string cookies;
  };

  ServiceOnSecondLoopback() {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      seen_.push_back({request.target, static_cast<int>(request.get_header_value_count("Cookie")),
                       request.get_header_value("Cookie")});
      const auto found = answers_.find(request.target);
      if (found == answers_.end()) {
        response.status = 404;
        return;
      }
      for (const auto& [name, value] : found->second.headers) response.set_header(name, value);
      response.set_content(found->second.body, found->second.type);
    });
    port_ = server_.bind_to_any_port(kServiceHost);
    if (port_ <= 0) return;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ServiceOnSecondLoopback(const ServiceOnSecondLoopback&) = delete;
  ServiceOnSecondLoopback& operator=(const ServiceOnSecondLoopback&) = delete;
  ~ServiceOnSecondLoopback() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }

  bool Listening() const { return port_ > 0; }
  std::string Origin() const {
    return std::string("http://") + kServiceHost + ":" + std::to_string(port_);
  }
  void Set(const std::string& target, std::string body, std::string type = "text/html",
           std::vector<std::pair<std::string, std::string>> headers = {}) {
    std::lock_guard lock(mutex_);
    answers_[target] = {std::move(body), std::move(type), std::move(headers)};
  }
  std::vector<Seen> Requests() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  struct Answer {
    std::string body;
    std::string type;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  httplib::Server server_;
  int port_ = -1;
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<Seen> seen_;
  std::thread thread_;
};

// The items of a Cookie line, sorted (libcurl orders them by path, domain and name length).
std::vector<std::string> Items(const std::string& line) {
  std::vector<std::string> items;
  std::stringstream stream(line);
  std::string item;
  while (std::getline(stream, item, ';')) {
    item.erase(0, item.find_first_not_of(' '));
    if (!item.empty()) items.push_back(item);
  }
  std::sort(items.begin(), items.end());
  return items;
}

// The cookies of a request, sorted: the items of its one Cookie line; "(n lines)" when there
// are several.
std::vector<std::string> CookiesOf(const RecordedRequest& request) {
  if (request.HeaderCount("Cookie") > 1) {
    return {"(" + std::to_string(request.HeaderCount("Cookie")) + " lines)"};
  }
  return Items(request.Header("Cookie"));
}

class CookieRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(site.Listening()) << "cannot listen on " << kServiceHost; }

  void ServeAlbum() {
    site.Set("/search/name", SearchPage({{"/u1/album/7", "My Album", "Some One"}}), "text/html",
             {{"Set-Cookie", "fresh=f; Path=/"}});
    site.Set("/u1/album/7", AlbumPage("", {}));
    site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/101", "/u1/sound/102"}));
    const std::string audioOrigin = "http://localhost:" + std::to_string(audio.Port());
    for (const std::string id : {"101", "102"}) {
      site.Set("/tracks/" + id + ".json",
               TrackJson(audioOrigin + "/audio/" + id + ".mp3", "Album", "Track " + id),
               "application/json; charset=utf-8");
    }
  }

  ProgramResult Run(const std::string& cookieFile) {
    return RunQuelloraDl({"--origin", site.Origin(), "--output-dir", out.path().string(), "--jobs",
                          "1", "--retries", "0", "--cookies", cookieFile},
                         "name\n1\n1\n");
  }

  ServiceOnSecondLoopback site;
  RecordingServer audio{[](const httplib::Request& request, httplib::Response& response) {
    response.set_content(AudioBytes(3000, request.path == "/audio/101.mp3" ? 1 : 2), "audio/mpeg");
  }};
  ScratchFolder out;
};

TEST_F(CookieRun, EachRequestCarriesExactlyTheCookiesOfItsHostPathAndTime) {
  ServeAlbum();
  const std::string file = (out.path() / "cookies.txt").string();
  WriteWholeFile(file, CookieFile());
  const ProgramResult run = Run(file);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(TrackLines(run), SavedLine("Track 101") + SavedLine("Track 102") + ClosingLine(2, 0));

  using Cookies = std::vector<std::string>;
  const Cookies fromFile = {"httponly=h", "session=s1"};
  const Cookies withFresh = {"fresh=f", "httponly=h", "session=s1"};
  const Cookies forTracks = {"api=t1", "fresh=f", "httponly=h", "session=s1"};
  const std::vector<std::pair<std::string, Cookies>> expected = {
      {"/search/name", fromFile},      {"/search/name", withFresh},
      {"/u1/album/7", withFresh},      {"/u1/album/7?page=1", withFresh},
      {"/tracks/101.json", forTracks}, {"/tracks/102.json", forTracks}};
  std::vector<std::pair<std::string, Cookies>> seen;
  for (const ServiceOnSecondLoopback::Seen& request : site.Requests()) {
    seen.emplace_back(request.target, request.cookieLines > 1 ? Cookies{"(several lines)"}
                                                              : Items(request.cookies));
  }
  EXPECT_EQ(seen, expected);

  // The audio host gets its own cookie, none of the service's.
  const std::vector<RecordedRequest> audioRequests = audio.Requests();
  ASSERT_EQ(audioRequests.size(), 2u);
  for (const RecordedRequest& request : audioRequests) {
    EXPECT_EQ(CookiesOf(request), Cookies{"audio=a1"}) << request.target;
  }
  EXPECT_EQ(ReadWholeFile(file), CookieFile());
}

// Without --cookies nothing is sent, and a cookie an answer sets is not kept.
TEST_F(CookieRun, WithoutTheOptionNoCookieIsSentOrKept) {
  ServeAlbum();
  const ProgramResult run =
      RunQuelloraDl({"--origin", site.Origin(), "--output-dir", out.path().string(), "--jobs", "1"},
                    "name\n1\n1\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(site.Requests().size(), 6u);
  for (const ServiceOnSecondLoopback::Seen& request : site.Requests()) {
    EXPECT_EQ(request.cookieLines, 0) << request.target;
  }
  for (const RecordedRequest& request : audio.Requests()) {
    EXPECT_EQ(request.HeaderCount("Cookie"), 0) << request.target;
  }
}

TEST_F(CookieRun, AFileThatCannotBeReadOrHoldsNoCookieIsAUsageError) {
  ServeAlbum();
  const std::string commentsOnly = (out.path() / "comments.txt").string();
  WriteWholeFile(commentsOnly, "# Netscape HTTP Cookie File\n\n# nothing here\nnot a cookie\n");
  const std::string fiveFields = (out.path() / "five.txt").string();
  WriteWholeFile(fiveFields, "127.0.0.2\tFALSE\t/\tFALSE\t0\n");
  const std::string missing = (out.path() / "missing.txt").string();
  const std::string folder = out.path().string();
  for (const std::string& file : {commentsOnly, fiveFields, missing, folder}) {
    const ProgramResult run = Run(file);
    EXPECT_EQ(run.exitCode, kExitUsage) << file;
    EXPECT_EQ(run.out, "") << file;
    EXPECT_NE(run.err.find("cookie file \"" + file + "\""), std::string::npos) << run.err;
  }
  EXPECT_TRUE(site.Requests().empty());
  EXPECT_TRUE(audio.Requests().empty());
}

}  // namespace
}  // namespace quellora::testing
