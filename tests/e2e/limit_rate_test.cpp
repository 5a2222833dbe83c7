// --limit-rate through the built program: a capped run saves the same files and writes the same
// lines as an uncapped one, and a rate that is not one is a usage error before any request. How
// well the cap holds is measured in bench/limit_rate.sh, not here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

constexpr int kExitUsage = 2;

class LimitRateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    site.Set("/search/name", SearchPage({{"/u1/album/7", "My Album", "Some One"}}));
    site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/101", "/u1/sound/102"}));
    for (const std::string id : {"101", "102"}) {
      site.Set("/tracks/" + id + ".json",
               TrackJson(site.Origin() + "/audio/" + id + ".mp3", "Album", "Track " + id),
               "application/json; charset=utf-8");
      site.Set("/audio/" + id + ".mp3", AudioBytes(300000, id == "101" ? 1 : 2), "audio/mpeg");
    }
  }
  ProgramResult Run(const std::string& rate) {
    return RunQuelloraDl(
        {"--origin", site.Origin(), "--output-dir", out.path().string(), "--limit-rate", rate},
        "name\n1\n1\n");
  }

  AlbumSite site;
  ScratchFolder out;
};

TEST_F(LimitRateRun, ACappedRunSavesWhatAnUncappedOneSaves) {
  const ProgramResult run = Run("64M");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(TrackLines(run), SavedLine("Track 101") + SavedLine("Track 102") + ClosingLine(2, 0));
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Track 101.MP3"), AudioBytes(300000, 1));
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Track 102.MP3"), AudioBytes(300000, 2));
}

TEST_F(LimitRateRun, ARateThatIsNotOneIsAUsageError) {
  for (const std::string rate : {"", "0", "0K", "-5", "1.5M", "200KB", "200 K", "10T", "K",
                                 "1099511627777", "1025G", "99999999999999999999"}) {
    const ProgramResult run = Run(rate);
    EXPECT_EQ(run.exitCode, kExitUsage) << rate;
    EXPECT_EQ(run.out, "") << rate;
    EXPECT_NE(run.err.find("--limit-rate"), std::string::npos) << rate << run.err;
  }
  EXPECT_TRUE(site.Targets().empty());
}

// An empty album name ends the dialogue without a request: the rate was taken.
TEST(LimitRateOption, AcceptsCurlsSuffixesInEitherCase) {
  for (const std::string rate : {"1", "200k", "200K", "1m", "1M", "1g", "1024G"}) {
    const ProgramResult run = RunQuelloraDl({"--limit-rate", rate}, "");
    EXPECT_EQ(run.exitCode, 0) << rate << run.err;
    EXPECT_EQ(run.err, "") << rate;
  }
}

}  // namespace
}  // namespace quellora::testing
