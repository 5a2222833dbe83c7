// Whole album runs through a real proxy (tinyproxy) started by the test: every request of the run
// (search, album page, track list, descriptions, audio) follows the environment's proxy, --proxy
// wins over the environment, no_proxy is honoured, and a proxy that cannot be had is named on
// stderr with exit code 3.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"
#include "support/socket_servers.h"
#include "support/tinyproxy.h"

namespace quellora::testing {
namespace {

// 3 is for a page that cannot be fetched, also when the proxy is the cause. 2 is for malformed
// arguments.
constexpr int kExitPagesFailed = 3;
constexpr int kExitUsage = 2;

// Every request target of one whole-album run as the server sees it, with the search target twice.
// Tests compare it sorted, because the order of requests is not fixed.
const std::vector<std::string> kAlbumTargets = {
    "/search/name",     "/search/name",   "/u1/album/7",      "/u1/album/7?page=1",
    "/tracks/101.json", "/audio/101.mp3", "/tracks/102.json", "/audio/102.mp3"};

class ProxyRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip comes before the proxy is asked whether it runs, so a machine without tinyproxy
    // reports a skip, not a failure.
    if (!TinyproxyInstalled()) GTEST_SKIP() << "tinyproxy is not installed";
    ASSERT_TRUE(proxy.Running());
  }

  // One album of two tracks; the audio addresses use audioHost ("127.0.0.1" or "localhost").
  void ServeAlbum(const std::string& audioHost = "127.0.0.1") {
    site.Set("/search/name", SearchPage({{"/u1/album/7", "My Album", "Some One"}}));
    site.Set("/u1/album/7", AlbumPage("", {}));
    site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/101", "/u1/sound/102"}));
    // The audio URLs point at the same site server, under audioHost. Naming it "localhost" lets
    // no_proxy separate the audio from the pages while every request still reaches one server.
    const std::string audioOrigin =
        "http://" + audioHost + ":" + std::to_string(site.server().Port());
    for (const std::string id : {"101", "102"}) {
      site.Set("/tracks/" + id + ".json",
               TrackJson(audioOrigin + "/audio/" + id + ".mp3", "Album", "Track " + id),
               "application/json; charset=utf-8");
      // Each track gets 50000 bytes, with seed 1 for 101 and seed 2 for 102. ExpectWholeAlbumSaved
      // compares the saved files with these.
      site.Set("/audio/" + id + ".mp3", AudioBytes(50000, id == "101" ? 1 : 2), "audio/mpeg");
    }
  }

  // `environment` holds NAME=value entries for the program. The input searches for "name", picks
  // album 1 and answers 1 at the last prompt.
  ProgramResult Run(std::vector<std::string> extraArguments, std::vector<std::string> environment,
                    const std::string& retries = "0") {
    ProgramOptions options;
    options.arguments = {"--origin",  site.Origin(), "--output-dir", out.path().string(),
                         "--retries", retries,       "--retry-wait", "0"};
    options.arguments.insert(options.arguments.end(), extraArguments.begin(), extraArguments.end());
    options.input = "name\n1\n1\n";
    options.environment = std::move(environment);
    return RunQuelloraDl(std::move(options));
  }

  // The targets of the requests that came through tinyproxy (it adds a Via line) or not.
  std::vector<std::string> Targets(bool throughProxy) {
    std::vector<std::string> targets;
    for (const auto& request : site.server().Requests()) {
      // tinyproxy adds a Via line naming itself. A request without one, or with a Via line that
      // does not name it, counts as direct.
      const bool via = request.Header("Via").find("tinyproxy") != std::string::npos;
      if (via == throughProxy) targets.push_back(request.target);
    }
    // Sorted, so the result compares with Sorted(kAlbumTargets) whatever the order of arrival.
    std::sort(targets.begin(), targets.end());
    return targets;
  }

  static std::vector<std::string> Sorted(std::vector<std::string> targets) {
    std::sort(targets.begin(), targets.end());
    return targets;
  }

  void ExpectWholeAlbumSaved(const ProgramResult& run) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(TrackLines(run), SavedLine("Track 101") + SavedLine("Track 102") + ClosingLine(2, 0));
    EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Track 101.MP3"), AudioBytes(50000, 1));
    EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Track 102.MP3"), AudioBytes(50000, 2));
  }

  AlbumSite site;
  ScratchFolder out;
  Tinyproxy proxy;
};

TEST_F(ProxyRun, EveryRequestFollowsTheEnvironmentsProxy) {
  ServeAlbum();
  const ProgramResult run = Run({}, {"http_proxy=" + proxy.Url()});
  ExpectWholeAlbumSaved(run);
  EXPECT_EQ(Targets(true), Sorted(kAlbumTargets));
  EXPECT_TRUE(Targets(false).empty());
  // An HTTP proxy receives each request in absolute form, origin plus target, so its log names the
  // full address of every request.
  for (const std::string& target : kAlbumTargets) {
    EXPECT_TRUE(proxy.LogMentions("GET " + site.Origin() + target)) << target << proxy.Log();
  }
}

TEST_F(ProxyRun, TheGivenProxyWinsOverTheEnvironment) {
  ServeAlbum();
  // The environment names a proxy that refuses and exempts the service: --proxy still carries
  // every request.
  const std::string deadProxy = "http://127.0.0.1:" + std::to_string(ClosedPort());
  // deadProxy refuses connections, and no_proxy exempts both hosts. Had the environment been used,
  // requests would have failed or gone direct, yet none came without tinyproxy.
  const ProgramResult run =
      Run({"--proxy", proxy.Url()},
          {"http_proxy=" + deadProxy, "all_proxy=" + deadProxy, "no_proxy=127.0.0.1,localhost"});
  ExpectWholeAlbumSaved(run);
  EXPECT_EQ(Targets(true), Sorted(kAlbumTargets));
  EXPECT_TRUE(Targets(false).empty());
}

// no_proxy names the audio host ("localhost") but not the service ("127.0.0.1"): the pages and
// descriptions go through the proxy, the audio goes direct.
TEST_F(ProxyRun, NoProxyIsHonouredHostByHost) {
  ServeAlbum("localhost");
  const ProgramResult run = Run({}, {"http_proxy=" + proxy.Url(), "no_proxy=localhost"});
  ExpectWholeAlbumSaved(run);
  EXPECT_EQ(Targets(true), Sorted({"/search/name", "/search/name", "/u1/album/7",
                                   "/u1/album/7?page=1", "/tracks/101.json", "/tracks/102.json"}));
  EXPECT_EQ(Targets(false), Sorted({"/audio/101.mp3", "/audio/102.mp3"}));
}

TEST_F(ProxyRun, ARefusingGivenProxyIsNamedOnStderr) {
  ServeAlbum();
  const std::string deadProxy = "127.0.0.1:" + std::to_string(ClosedPort());
  // With an empty environment, only --proxy is in effect.
  const ProgramResult run = Run({"--proxy", "http://" + deadProxy}, {});
  EXPECT_EQ(run.exitCode, kExitPagesFailed) << run.err;
  EXPECT_EQ(run.out, BannerAndNamePrompt() + ListingAndIndexPrompt({}) + CountsAndModePrompt(0));
  EXPECT_EQ(run.err, "quellora-dl: search page: cannot reach the proxy " + deadProxy +
                         ": connection refused\n");
  // The site got no request at all, so no direct connection followed the refused proxy.
  EXPECT_TRUE(site.Targets().empty());
}

TEST_F(ProxyRun, ARefusingProxyOfTheEnvironmentIsNamedOnStderr) {
  ServeAlbum();
  const std::string deadProxy = "127.0.0.1:" + std::to_string(ClosedPort());
  // With one retry, the proxy of the environment is tried twice, and the reason ends with ", 2
  // tries".
  const ProgramResult run = Run({}, {"http_proxy=http://" + deadProxy}, "1");
  EXPECT_EQ(run.exitCode, kExitPagesFailed) << run.err;
  EXPECT_EQ(run.err, "quellora-dl: search page: cannot reach the proxy " + deadProxy +
                         ": connection refused, 2 tries\n");
  EXPECT_TRUE(site.Targets().empty());
}

TEST_F(ProxyRun, AProxyWhoseNameIsUnknownIsNamedOnStderr) {
  ServeAlbum();
  // Names under .invalid never resolve, so the failure comes from the lookup, not from a
  // connection.
  const ProgramResult run = Run({"--proxy", "http://proxy.invalid:3128"}, {});
  EXPECT_EQ(run.exitCode, kExitPagesFailed) << run.err;
  EXPECT_EQ(run.err, "quellora-dl: search page: cannot resolve the proxy proxy.invalid\n");
}

TEST(ProxyOption, AMalformedProxyIsAUsageError) {
  // The forms are: empty, a scheme other than http, no host, a path after the port, and a space
  // for the colon. Each gives exit 2 and a stderr message naming --proxy.
  for (const std::string proxy :
       {"", "ftp://127.0.0.1:21", "http://", "http://127.0.0.1:3128/x", "127.0.0.1 3128"}) {
    const ProgramResult run = RunQuelloraDl({"--proxy", proxy}, "");
    EXPECT_EQ(run.exitCode, kExitUsage) << proxy;
    // An empty standard output shows the proxy is checked before the banner is printed.
    EXPECT_EQ(run.out, "") << proxy;
    EXPECT_NE(run.err.find("--proxy"), std::string::npos) << proxy << run.err;
  }
}

}  // namespace
}  // namespace quellora::testing
