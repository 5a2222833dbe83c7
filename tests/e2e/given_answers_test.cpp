// Answers given as options (--album, --index, --all) and the track list (--tracks), through the
// built program: the transcript, the requests and the files are those of the same answers typed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

namespace fs = std::filesystem;

// One album found for "name"; it has `tracks` tracks with ids 101, 102, ... on one page.
class AlbumService {
 public:
  // Track n is titled "曲 n" and has 500+100n bytes of audio filled from n. All tracks share one
  // folder, and the album page is set once every href has been collected.
  explicit AlbumService(int tracks) {
    site.Set("/search/name", SearchPage({{"/u1/album/7", "My Album", "Some One"}}));
    std::vector<std::string> hrefs;
    for (int n = 1; n <= tracks; ++n) {
      const std::string id = std::to_string(100 + n);
      hrefs.push_back("/u1/sound/" + id);
      site.Set(
          "/tracks/" + id + ".json",
          TrackJson(site.Origin() + "/audio/" + id + ".mp3", "专辑", "曲 " + std::to_string(n)),
          "application/json; charset=utf-8");
      site.Set("/audio/" + id + ".mp3", AudioBytes(500 + 100 * n, n), "audio/mpeg");
    }
    site.Set("/u1/album/7?page=1", AlbumPage("", hrefs));
  }

  // One job, so the requests go out in a fixed order.
  ProgramResult Run(std::vector<std::string> options, const std::string& input,
                    const fs::path& out) {
    // The fixed options come first and the case's options are appended, so both runs of a
    // comparison differ only in what a case adds.
    std::vector<std::string> arguments = {"--origin",   site.Origin(), "--output-dir",
                                          out.string(), "--jobs",      "1"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunQuelloraDl(arguments, input);
  }

  AlbumSite site;
};

// "name" labels failure messages, "options" are the answers given on the command line, and the two
// strings are the input for each run.
struct GivenCase {
  const char* name;
  std::vector<std::string> options;
  std::string restTyped;  // the answers no option gives
  std::string allTyped;   // the same three answers, all typed
};

class GivenAnswers : public ::testing::TestWithParam<GivenCase> {};

// The run with options and the rest typed matches the run with everything typed, byte for byte.
TEST_P(GivenAnswers, RunAsIfTheAnswersWereTyped) {
  // Two separate services record their own targets, so the request lists can be compared one for
  // one. The run with options must also leave stderr empty.
  const GivenCase& c = GetParam();
  AlbumService given(2);
  ScratchFolder givenOut;
  const ProgramResult withOptions = given.Run(c.options, c.restTyped, givenOut.path());
  AlbumService typed(2);
  ScratchFolder typedOut;
  const ProgramResult allTyped = typed.Run({}, c.allTyped, typedOut.path());

  EXPECT_EQ(withOptions.exitCode, allTyped.exitCode) << c.name;
  EXPECT_EQ(withOptions.out, allTyped.out) << c.name;
  EXPECT_EQ(withOptions.err, "") << c.name;
  EXPECT_EQ(given.site.Targets(), typed.site.Targets()) << c.name;
  EXPECT_EQ(FilesUnder(givenOut.path()), FilesUnder(typedOut.path())) << c.name;
}

// Each case types only the answers its options leave open. Because stdout must match the typed
// run, every prompt is still printed even when an option answers it. The cases also cover empty
// answers, a name with no search page, an index past the list and a mode other than 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, GivenAnswers,
    ::testing::Values(
        GivenCase{"album", {"--album", "name"}, "1\n1\n", "name\n1\n1\n"},
        GivenCase{"album and index", {"--album", "name", "--index", "1"}, "1\n", "name\n1\n1\n"},
        GivenCase{"all three", {"--album", "name", "--index", "1", "--all"}, "", "name\n1\n1\n"},
        GivenCase{"index", {"--index", "1"}, "name\n1\n", "name\n1\n1\n"},
        GivenCase{"mode", {"--all"}, "name\n1\n", "name\n1\n1\n"},
        GivenCase{"album and mode", {"--album", "name", "--all"}, "1\n", "name\n1\n1\n"},
        GivenCase{"mode without a typed name", {"--all"}, "\n\n", "\n\n1\n"},
        GivenCase{"empty album", {"--album", ""}, "\n1\n", "\n\n1\n"},
        GivenCase{"album not found", {"--album", "none", "--all"}, "1\n", "none\n1\n1\n"},
        GivenCase{
            "index past the list", {"--album", "name", "--index", "9"}, "1\n", "name\n9\n1\n"},
        GivenCase{"typed mode other than 1",
                  {"--album", "name", "--index", "1"},
                  "2\n",
                  "name\n1\n2\n"}));

// Every question is answered by an option, so stdin is never read and the run ends on its own.
TEST(GivenAnswersOnly, NothingIsReadWhenEveryQuestionIsAnswered) {
  AlbumService service(2);
  ScratchFolder out;
  ProgramOptions options;
  options.arguments = {"--origin",     service.site.Origin(),
                       "--output-dir", out.path().string(),
                       "--album",      "name",
                       "--index",      "1",
                       "--all"};
  options.keepInputOpen = true;  // a read would wait for the end of the run
  const ProgramResult run = RunQuelloraDl(options, 60);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The listing shows the names with their spaces removed.
  EXPECT_EQ(run.out, BannerAndNamePrompt() + ListingAndIndexPrompt({{"MyAlbum", "SomeOne"}}) +
                         CountsAndModePrompt(2) + SavedLine("曲 1") + SavedLine("曲 2") +
                         ClosingLine(2, 0));
  EXPECT_EQ(FilesUnder(out.path()).size(), 2u);
}

TEST(GivenAnswersOnly, AlbumNameIsSentLikeATypedOne) {
  for (const std::string& name :
       std::vector<std::string>{"夜曲 专辑", "a/b?c#d%", std::string(2048, 'n')}) {
    AlbumService given(0);
    ScratchFolder givenOut;
    const ProgramResult withOption = given.Run({"--album", name}, "", givenOut.path());
    AlbumService typed(0);
    ScratchFolder typedOut;
    const ProgramResult allTyped = typed.Run({}, name + "\n", typedOut.path());
    // Only the name's length is streamed, since the 2048-byte name would swamp the message.
    EXPECT_EQ(withOption.out, allTyped.out) << name.size();
    ASSERT_FALSE(given.site.Targets().empty()) << name.size();
    EXPECT_EQ(given.site.Targets(), typed.site.Targets()) << name.size();
  }
}

// A 3000-byte option is cut to 2048 bytes in the search target, the same length as the longest
// name the test above compares with a typed line.
TEST(GivenAnswersOnly, AlbumNameIsCutAtTheLengthOfATypedLine) {
  AlbumService service(0);
  ScratchFolder out;
  const ProgramResult run = service.Run({"--album", std::string(3000, 'n')}, "", out.path());
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_FALSE(service.site.Targets().empty());
  EXPECT_EQ(service.site.Targets().front(), "/search/" + std::string(2048, 'n'));
}

TEST(GivenAnswersOnly, IndexThatIsNoPositiveNumberIsAUsageErrorBeforeAnyRequest) {
  // "0" and "-1" are not positive, "x", "" and "1.5" are not whole numbers, and "99999999999" is
  // larger than a 32-bit int holds. Each is rejected before the banner and before any request.
  for (const char* index : {"0", "-1", "x", "", "1.5", "99999999999"}) {
    AlbumService service(1);
    ScratchFolder out;
    const ProgramResult run = service.Run({"--album", "name", "--index", index}, "", out.path());
    EXPECT_EQ(run.exitCode, 2) << index;
    EXPECT_EQ(run.out, "") << index;
    EXPECT_NE(run.err.find("--index"), std::string::npos) << index << ": " << run.err;
    EXPECT_TRUE(service.site.Targets().empty()) << index;
  }
}

// The expected targets with one job: the search target twice, the album page without and then with
// the page query, then each chosen track's description followed by its audio. Tracks not chosen
// send no request.
std::vector<std::string> Requests(const std::vector<int>& tracks) {
  std::vector<std::string> targets = {"/search/name", "/search/name", "/u1/album/7",
                                      "/u1/album/7?page=1"};
  for (const int n : tracks) {
    const std::string id = std::to_string(100 + n);
    targets.push_back("/tracks/" + id + ".json");
    targets.push_back("/audio/" + id + ".mp3");
  }
  return targets;
}

// "saved" lists the tracks expected on disk in album order. "notePastTheEnd" marks lists that name
// tracks beyond the fifth, for which stderr must mention --tracks and "5 tracks".
struct TracksCase {
  const char* list;
  std::vector<int> saved;
  bool notePastTheEnd;
};

class TrackList : public ::testing::TestWithParam<TracksCase> {};

// Even with only some tracks chosen, the counting lines still report 5 tracks.
TEST_P(TrackList, RequestsAndSavesOnlyTheChosenTracks) {
  const TracksCase& c = GetParam();
  AlbumService service(5);
  ScratchFolder out;
  const ProgramResult run = service.Run({"--tracks", c.list}, "name\n1\n1\n", out.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string lines;
  std::map<std::string, std::string> files;
  // Each chosen track adds its saved line and its expected file with the exact bytes its service
  // serves.
  for (const int n : c.saved) {
    lines += SavedLine("曲 " + std::to_string(n));
    files["专辑/曲 " + std::to_string(n) + ".MP3"] =
        AudioBytes(500 + 100 * static_cast<std::size_t>(n), static_cast<unsigned>(n));
  }
  // The counting lines still show the whole album.
  EXPECT_EQ(run.out, BannerAndNamePrompt() + ListingAndIndexPrompt({{"MyAlbum", "SomeOne"}}) +
                         CountsAndModePrompt(5) + lines +
                         ClosingLine(static_cast<int>(c.saved.size()), 0));
  EXPECT_EQ(service.site.Targets(), Requests(c.saved)) << c.list;
  EXPECT_EQ(FilesUnder(out.path()), files) << c.list;
  if (c.notePastTheEnd) {
    EXPECT_NE(run.err.find("--tracks"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("5 tracks"), std::string::npos) << run.err;
  } else {
    EXPECT_EQ(run.err, "");
  }
}

// "5,1" saves in album order, not list order. Overlapping ranges save each track once. "4-9" keeps
// 4 and 5 and prints a note. 2147483647 parses but lies past the end. "6-8" saves nothing and
// still exits 0 with a closing line of 0 saved.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackList,
    ::testing::Values(TracksCase{"1-5", {1, 2, 3, 4, 5}, false},
                      TracksCase{"2,4-5", {2, 4, 5}, false}, TracksCase{"5,1", {1, 5}, false},
                      TracksCase{"3-4,4,2-3", {2, 3, 4}, false}, TracksCase{"4-9", {4, 5}, true},
                      TracksCase{"1,2147483647", {1}, true}, TracksCase{"6-8", {}, true}));

// With four jobs and every answer given as an option, the saved lines must still come in album
// order and directly before the closing line.
TEST(TrackListOnly, AppliesWithSeveralJobs) {
  AlbumService service(5);
  ScratchFolder out;
  const ProgramResult run = RunQuelloraDl(
      {"--origin", service.site.Origin(), "--output-dir", out.path().string(), "--jobs", "4",
       "--tracks", "1,3,5", "--album", "name", "--index", "1", "--all"},
      "");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(
      run.out.find(SavedLine("曲 1") + SavedLine("曲 3") + SavedLine("曲 5") + ClosingLine(3, 0)),
      std::string::npos)
      << run.out;
  // With several jobs the request order is not fixed, so each target is only checked for the
  // skipped ids 102 and 104.
  for (const std::string& target : service.site.Targets()) {
    EXPECT_EQ(target.find("102"), std::string::npos) << target;
    EXPECT_EQ(target.find("104"), std::string::npos) << target;
  }
  EXPECT_EQ(FilesUnder(out.path()).size(), 3u);
}

TEST(TrackListOnly, MalformedListIsAUsageErrorBeforeAnyRequest) {
  // The malformed lists are empty, empty items, leading or trailing commas, zero, a range starting
  // at zero, a descending range, letters, a negative, a space and a number too large to parse.
  // Each must be rejected before any prompt, request or file.
  for (const char* list :
       {"", "1,,2", ",1", "1,", "0", "0-2", "3-1", "a", "1-b", "-2", "1 2", "99999999999"}) {
    AlbumService service(3);
    ScratchFolder out;
    const ProgramResult run = service.Run({"--tracks", list}, "name\n1\n1\n", out.path());
    EXPECT_EQ(run.exitCode, 2) << list;
    EXPECT_EQ(run.out, "") << list;
    EXPECT_NE(run.err.find("--tracks"), std::string::npos) << list << ": " << run.err;
    EXPECT_TRUE(service.site.Targets().empty()) << list;
    EXPECT_TRUE(fs::is_empty(out.path())) << list;
  }
}

}  // namespace
}  // namespace quellora::testing
