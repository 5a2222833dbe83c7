// How the audio requests of a run use connections: one job without retries makes each audio file
// its own HTTP/1.0 request on a fresh connection, as always; every other run asks over HTTP/1.1
// and reuses kept-alive connections, never more at once than it has jobs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

// Five tracks: the scripted server closes a connection after its fifth request.
constexpr int kTracks = 5;

struct ConnectionCase {
  const char* name;
  std::vector<std::string> options;
  const char* version;
  // Most connections the audio requests came over.
  std::size_t mostConnections;
  // Whether each audio request came over a connection of its own.
  bool freshEach;
};

class AudioConnections : public ::testing::TestWithParam<ConnectionCase> {
 protected:
  void SetUp() override {
    std::vector<std::string> hrefs;
    for (int n = 1; n <= kTracks; ++n) {
      const std::string id = std::to_string(100 + n);
      hrefs.push_back("/u1/sound/" + id);
      site.Set("/tracks/" + id + ".json",
               TrackJson(site.Origin() + "/audio/" + id + ".mp3", "Album", "Track " + id),
               "application/json; charset=utf-8");
      site.Set("/audio/" + id + ".mp3", AudioBytes(30000 + n, n), "audio/mpeg");
    }
    site.Set("/search/name", SearchPage({{"/u1/album/7", "My Album", "Some One"}}));
    site.Set("/u1/album/7", AlbumPage("", {}));
    site.Set("/u1/album/7?page=1", AlbumPage("", hrefs));
  }

  AlbumSite site;
  ScratchFolder out;
};

TEST_P(AudioConnections, AudioRequestsKeepTheirShapeOnTheirConnections) {
  const ConnectionCase& c = GetParam();
  std::vector<std::string> arguments = {"--origin", site.Origin(), "--output-dir",
                                        out.path().string()};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const ProgramResult run = RunQuelloraDl(arguments, "name\n1\n1\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string lines;
  for (int n = 1; n <= kTracks; ++n) lines += SavedLine("Track " + std::to_string(100 + n));
  EXPECT_EQ(TrackLines(run), lines + ClosingLine(kTracks, 0));
  for (int n = 1; n <= kTracks; ++n) {
    EXPECT_EQ(ReadWholeFile(out.path() / "Album" / ("Track " + std::to_string(100 + n) + ".MP3")),
              AudioBytes(30000 + n, n));
  }

  std::vector<int> ports;
  for (const RecordedRequest& request : site.server().Requests()) {
    if (!request.target.starts_with("/audio/")) continue;
    EXPECT_EQ(request.version, c.version) << request.target;
    EXPECT_EQ(request.Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    EXPECT_EQ(request.Header("Accept"), "*/*");
    EXPECT_EQ(request.HeaderCount("Range"), 0);
    ports.push_back(request.clientPort);
  }
  ASSERT_EQ(ports.size(), static_cast<std::size_t>(kTracks));
  const std::set<int> connections(ports.begin(), ports.end());
  if (c.freshEach) {
    EXPECT_EQ(connections.size(), ports.size());
  } else {
    EXPECT_LE(connections.size(), c.mostConnections);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AudioConnections,
    ::testing::Values(
        ConnectionCase{
            "OneJobNoRetries", {"--jobs", "1", "--retries", "0"}, "HTTP/1.0", kTracks, true},
        ConnectionCase{"OneJobWithRetries", {"--jobs", "1"}, "HTTP/1.1", 1, false},
        ConnectionCase{"TwoJobs", {"--jobs", "2", "--retries", "0"}, "HTTP/1.1", 2, false},
        ConnectionCase{"Defaults", {}, "HTTP/1.1", 4, false}),
    [](const ::testing::TestParamInfo<ConnectionCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quellora::testing
