// --output-template on the built program: folders, padding and every field; values from the
// service that stay inside one name; templates refused before any request; " (2)" numbering
// under a template; an archive that finds what an earlier template saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

namespace fs = std::filesystem;

class OutputTemplateRun : public ::testing::Test {
 protected:
  OutputTemplateRun() {
    site.Set("/search/a", SearchPage({{"/u1/album/7", "A", "Pub/lisher"}}));
    std::vector<std::string> hrefs;
    for (int i = 1; i <= 11; ++i) hrefs.push_back("/u1/sound/" + std::to_string(i));
    site.Set("/u1/album/7?page=1", AlbumPage("", hrefs));
    // Eleven tracks make {count} 11 and give track numbers of two digits, which the padding checks
    // below need.
    for (int i = 1; i <= 11; ++i) ServeTrack(std::to_string(i), "T" + std::to_string(i), "Album");
  }
  // Calling this again for an id already served replaces its answers, which is how single tests
  // swap in other titles and album names. Each audio body has 1000 + id bytes drawn from seed id,
  // so a content check shows which track a file came from.
  void ServeTrack(const std::string& id, const std::string& title, const std::string& album) {
    site.Set("/tracks/" + id + ".json",
             TrackJson(site.Origin() + "/audio/" + id + ".mp3", album, title),
             "application/json; charset=utf-8");
    site.Set("/audio/" + id + ".mp3", AudioBytes(1000 + std::stoul(id), std::stoul(id)),
             "audio/mpeg");
  }
  // The input answers the name, index and mode prompts in turn; extra arguments go after the fixed
  // ones, and a retry wait of 0 keeps failed attempts from slowing the run.
  ProgramResult Run(std::vector<std::string> extra, const std::string& tracks = "1-11") {
    std::vector<std::string> arguments = {"--origin",          site.Origin(),  "--output-dir",
                                          out.path().string(), "--retry-wait", "0",
                                          "--tracks",          tracks};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunQuelloraDl(arguments, "a\n1\n1\n");
  }
  // `mark` is an earlier size of site.Targets(); only track JSON and audio requests after it are
  // counted, so search and album pages are ignored.
  std::size_t TrackRequestsSince(std::size_t mark) const {
    const std::vector<std::string> all = site.Targets();
    return static_cast<std::size_t>(std::count_if(
        all.begin() + static_cast<std::ptrdiff_t>(mark), all.end(), [](const std::string& t) {
          return t.starts_with("/tracks/") || t.starts_with("/audio/");
        }));
  }

  AlbumSite site;
  ScratchFolder out;
};

TEST_F(OutputTemplateRun, FoldersPaddingAndEveryFieldWithTheSameTranscript) {
  const ProgramResult plain = Run({}, "2,10");
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  // Removing the plain run's files lets FilesBelow show only what the templated run saved.
  fs::remove_all(out.path() / "Album");
  const ProgramResult templated =
      Run({"--output-template", "{publisher}/{album} ({count})/{n:0} {title} [{id}] {n:03} {n}"},
          "2,10");
  ASSERT_EQ(templated.exitCode, 0) << templated.err;
  // The template changes only where files go, never the lines the program writes.
  EXPECT_EQ(templated.out, plain.out);
  // The "/" in the publisher becomes "_"; with 11 tracks {n:0} pads to two digits, as "02" beside
  // "10", while {n:03} gives three.
  EXPECT_EQ(FilesBelow(out.path()),
            (std::vector<std::string>{"Pub_lisher/Album (11)/02 T2 [2] 002 2.MP3",
                                      "Pub_lisher/Album (11)/10 T10 [10] 010 10.MP3"}));
  EXPECT_EQ(ReadWholeFile(out.path() / "Pub_lisher/Album (11)/10 T10 [10] 010 10.MP3"),
            AudioBytes(1010, 10));
}

TEST_F(OutputTemplateRun, HostileValuesStayInsideOneName) {
  ServeTrack("1", "../../x/y", "..");
  ServeTrack("2", "a\x01\x1b]0;b\\c", "/etc");
  ServeTrack("3", "", "A:B");
  // Expected names: "../../x/y" becomes ".._.._x_y", album ".." becomes "_", "/etc" becomes
  // "_etc", each control byte and the backslash become "_", and the empty title yields "3".
  const ProgramResult run = Run({"--output-template", "{album}/{n}/{title}"}, "1-3");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(FilesBelow(out.path()),
            (std::vector<std::string>{"A_B/3/3.MP3", "_/1/.._.._x_y.MP3", "_etc/2/a__]0;b_c.MP3"}));
}

TEST_F(OutputTemplateRun, SameNamesAreNumberedInTrackOrder) {
  // Three jobs finish in any order, yet the unnumbered name goes to track 1 and " (n)" follows the
  // track number, as the content checks confirm.
  const ProgramResult run = Run({"--output-template", "{album}/same", "--jobs", "3"}, "1-4");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(FilesBelow(out.path()),
            (std::vector<std::string>{"Album/same (2).MP3", "Album/same (3).MP3",
                                      "Album/same (4).MP3", "Album/same.MP3"}));
  EXPECT_EQ(ReadWholeFile(out.path() / "Album/same.MP3"), AudioBytes(1001, 1));
  EXPECT_EQ(ReadWholeFile(out.path() / "Album/same (3).MP3"), AudioBytes(1003, 3));
}

TEST_F(OutputTemplateRun, BadTemplatesAreRefusedBeforeAnyRequest) {
  // Every template here must fail with exit code 2, an empty stdout and a message naming the
  // option.
  for (const char* text : {"{artist}/{title}", "{title", "title}", "/tmp/{title}",
                           "{album}/../{title}", "..", "{album}//{title}", "{title:03}"}) {
    const ProgramResult run = Run({"--output-template", text});
    EXPECT_EQ(run.exitCode, 2) << text;
    EXPECT_EQ(run.out, "") << text;
    EXPECT_NE(run.err.find("--output-template: "), std::string::npos) << text << run.err;
  }
  // Checked after all eight runs: none of them made a request or wrote a file.
  EXPECT_EQ(site.Targets(), std::vector<std::string>{});
  EXPECT_EQ(FilesBelow(out.path()), std::vector<std::string>{});
}

TEST_F(OutputTemplateRun, AnArchiveFindsWhatAnotherTemplateSavedAndRenamesNothing) {
  ScratchFolder state;
  const std::string archive = (state.path() / "archive.sqlite").string();
  ASSERT_EQ(Run({"--archive", archive}, "1-3").exitCode, 0);
  // Everything after this mark belongs to the second run.
  const std::size_t mark = site.Targets().size();
  const ProgramResult again =
      Run({"--archive", archive, "--output-template", "{n:0} {title}"}, "1-3");
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(TrackLines(again), SkippedLine("T1", "已下载") + SkippedLine("T2", "已下载") +
                                   SkippedLine("T3", "已下载") + ClosingLineWithSkips(0, 3, 0));
  EXPECT_EQ(TrackRequestsSince(mark), 0u);
  EXPECT_EQ(FilesBelow(out.path()),
            (std::vector<std::string>{"Album/T1.MP3", "Album/T2.MP3", "Album/T3.MP3"}));
}

}  // namespace
}  // namespace quellora::testing
