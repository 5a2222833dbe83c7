// Whole runs of the built program against a scripted service: transcript, requests, files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/codepage.h"
#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

namespace fs = std::filesystem;

// Converts UTF-8 to GBK for pages served in GBK.
std::string Gbk(const std::string& utf8) {
  // ConvertStrict yields no value when a character has no GBK form; the placeholder text is then
  // served instead, so the page lists nothing and the test's expectations fail rather than passing
  // on an empty body.
  return ConvertStrict(utf8, "UTF-8", "GBK").value_or("(not convertible)");
}

// Each test gets a fresh scripted site and a fresh output folder. Its helpers fill the site before
// Run starts the program, and the site's Targets keep every request across all runs in one test.
class AlbumRun : public ::testing::Test {
 protected:
  // Two albums found for "name"; album 1 (/u1/album/7) has one page with tracks 101 and 102.
  void ServeStandardAlbum() {
    // The listing later shows these names without their blanks ("My Album" becomes "MyAlbum", "Pub
    // Two" becomes "PubTwo"), as the transcripts below expect.
    site.Set("/search/name", SearchPage({{"/u1/album/7", "My Album", "Some One"},
                                         {"/u2/album/8", "Other", "Pub Two"}}));
    // The album page has no paging bar, so only page 1 of the track list is asked for.
    site.Set("/u1/album/7", AlbumPage("", {}));
    site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/101", "/u1/sound/102"}));
    // The track JSON's album field ("Album"), not the listed name, names the folder the files are
    // saved in.
    ServeTrack("101", "Album", "Track 1", AudioBytes(70000, 1));
    ServeTrack("102", "Album", "第二 曲", AudioBytes(1234, 2));
  }
  // The track JSON points at the audio on the same origin, so every request of a run reaches this
  // one site.
  void ServeTrack(const std::string& id, const std::string& album, const std::string& title,
                  const std::string& audio) {
    site.Set("/tracks/" + id + ".json",
             TrackJson(site.Origin() + "/audio/" + id + ".mp3", album, title),
             "application/json; charset=utf-8");
    site.Set("/audio/" + id + ".mp3", audio, "audio/mpeg");
  }
  // Without a job count the program's default is used, and request order is then not fixed.
  ProgramResult Run(const std::string& input) {
    return RunQuelloraDl({"--origin", site.Origin(), "--output-dir", out.path().string()}, input);
  }
  // One job makes the request order fixed; more jobs let the page requests overlap.
  ProgramResult Run(const std::string& input, int jobs) {
    return RunQuelloraDl({"--origin", site.Origin(), "--output-dir", out.path().string(), "--jobs",
                          std::to_string(jobs)},
                         input);
  }
  // With several jobs the track list's pages go out a few at once: the requests are those of one
  // job, in another order, and at most jobs - 1 pages past the one that ended the list.
  static void ExpectSamePagesAsOneJob(std::vector<std::string> targets,
                                      std::vector<std::string> oneJob, int jobs) {
    // Both std::includes and std::set_difference need sorted ranges, so both copies are sorted
    // first.
    std::sort(targets.begin(), targets.end());
    std::sort(oneJob.begin(), oneJob.end());
    std::vector<std::string> extra;
    std::set_difference(targets.begin(), targets.end(), oneJob.begin(), oneJob.end(),
                        std::back_inserter(extra));
    EXPECT_TRUE(std::includes(targets.begin(), targets.end(), oneJob.begin(), oneJob.end()));
    // For example, with jobs 4 up to three pages past the end of the list may be read; passing 1
    // allows no extra page at all.
    EXPECT_LE(extra.size(), static_cast<std::size_t>(jobs - 1));
    EXPECT_EQ(targets.size(), oneJob.size() + extra.size());  // none asked for twice
  }

  AlbumSite site;
  ScratchFolder out;
};

TEST_F(AlbumRun, FullRunTranscriptRequestsAndFiles) {
  ServeStandardAlbum();
  // One job without retries: the requests go out one track after the other, in a fixed order,
  // each audio file its own HTTP/1.0 request.
  const ProgramResult run = RunQuelloraDl({"--origin", site.Origin(), "--output-dir",
                                           out.path().string(), "--jobs", "1", "--retries", "0"},
                                          "name\n1\n1\n");
  // The typed lines are the name, album index 1 and mode 1, so both tracks are downloaded.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, BannerAndNamePrompt() +
                         ListingAndIndexPrompt({{"MyAlbum", "SomeOne"}, {"Other", "PubTwo"}}) +
                         CountsAndModePrompt(2) + SavedLine("Track 1") + SavedLine("第二 曲") +
                         ClosingLine(2, 0));

  // Requests come back in the order the server received them, which one job and no retries keep
  // fixed.
  const auto requests = site.server().Requests();
  std::vector<std::string> targets;
  for (const auto& request : requests) targets.push_back(request.target);
  // The search page is asked for twice for one typed name; after that come the album page and page
  // 1, then each track's JSON directly followed by its audio.
  EXPECT_EQ(targets,
            (std::vector<std::string>{"/search/name", "/search/name", "/u1/album/7",
                                      "/u1/album/7?page=1", "/tracks/101.json", "/audio/101.mp3",
                                      "/tracks/102.json", "/audio/102.mp3"}));
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    // Audio is fetched with its own HTTP/1.0 request and a different, shorter header block; every
    // other request carries the client's default block checked below.
    if (request.target.starts_with("/audio/")) {
      EXPECT_EQ(request.version, "HTTP/1.0") << request.target;
      EXPECT_EQ(request.Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
      EXPECT_EQ(request.Header("Accept"), "*/*");
      continue;
    }
    // The default header block of the program's own HTTP client, no cookie line.
    EXPECT_EQ(request.Header("User-Agent"),
              "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)")
        << request.target;
    EXPECT_EQ(request.Header("Accept"), "text/html, application/xhtml+xml, */*");
    EXPECT_EQ(request.Header("Accept-Encoding"), "gbk, GB2312");
    EXPECT_EQ(request.Header("Accept-Language"), "zh-cn");
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.Header("Cache-Control"), "no-cache");
    // The client's requests must carry no Cookie line, and exactly one User-Agent line.
    EXPECT_EQ(request.HeaderCount("Cookie"), 0);
    EXPECT_EQ(request.HeaderCount("User-Agent"), 1);
  }

  // Each file is named from the track title plus ".MP3" and must match the served bytes exactly.
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "Track 1.MP3"), AudioBytes(70000, 1));
  EXPECT_EQ(ReadWholeFile(out.path() / "Album" / "第二 曲.MP3"), AudioBytes(1234, 2));
  int entries = 0;
  // Two entries for two tracks shows that no partly written file was left in the album folder.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out.path() / "Album")) ++entries;
  EXPECT_EQ(entries, 2);  // no temporary file left behind
}

TEST_F(AlbumRun, ModeOtherThanOneDownloadsNothing) {
  ServeStandardAlbum();
  // Only a mode of exactly "1" downloads. A trailing blank, a leading zero, "2" or an empty line
  // each end the run with exit code 0 after the mode prompt.
  for (const char* mode : {"1 ", "01", "2", ""}) {
    const ProgramResult run = Run(std::string("name\n1\n") + mode + "\n");
    EXPECT_EQ(run.exitCode, 0) << mode;
    EXPECT_EQ(run.out, BannerAndNamePrompt() +
                           ListingAndIndexPrompt({{"MyAlbum", "SomeOne"}, {"Other", "PubTwo"}}) +
                           CountsAndModePrompt(2))
        << mode;
  }
  // This is checked once, after all four runs, so none of them created the album folder.
  EXPECT_FALSE(fs::exists(out.path() / "Album"));
}

TEST_F(AlbumRun, NameWithBlanksAndChineseGoesIntoTheSearchAddress) {
  const std::string name = "三国 演义 全集";
  // The site answers only at the percent-encoded target: UTF-8 bytes with each blank written as
  // %20.
  site.Set("/search/%E4%B8%89%E5%9B%BD%20%E6%BC%94%E4%B9%89%20%E5%85%A8%E9%9B%86",
           SearchPage({{"/u1/album/7", "三国 演义", "老王"}}));
  // An empty index and an empty mode follow the name, so the run ends after the search.
  const ProgramResult run = Run(name + "\n\n\n");
  EXPECT_EQ(run.exitCode, 0);
  const auto requests = site.server().Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The request's path is compared in decoded form, while its raw target (checked next) must hold
  // no literal blank.
  EXPECT_EQ(requests[0].path, "/search/" + name);
  EXPECT_EQ(requests[0].target.find(' '), std::string::npos);
  // The listed name loses its inner blank: "三国 演义" is shown as "三国演义".
  EXPECT_EQ(run.out, BannerAndNamePrompt() + ListingAndIndexPrompt({{"三国演义", "老王"}}));
}

TEST_F(AlbumRun, GbkPagesAreDecoded) {
  // The page declares GBK in a meta tag. The listing drops the 《》 brackets and the blanks, so the
  // rows read "三国志白话" and "HistoryClub北京".
  const std::string search =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\"></head>"
      "<div class=\"info title\"><a href=\"/u2/album/31\" hashlink>《三国志》 白话</a></div>"
      "<div class=\"info last\"><a href=\"/u2\" hashlink>History Club 北京<i></i></div>";
  site.Set("/search/gbk", Gbk(search));
  // The album page is GBK too but holds no paging bar, so only page 1 is read.
  site.Set("/u2/album/31", Gbk("<meta charset=gbk>"));
  site.Set("/u2/album/31?page=1",
           Gbk("<meta charset=gbk><a class=\"title\" href=\"/u2/sound/5\">武帝纪</a>"));
  // Track JSON stays UTF-8, given by its content type, and its album field "三国志" names the folder.
  ServeTrack("5", "三国志", "魏书 武帝纪", AudioBytes(300, 5));
  const ProgramResult run = Run("gbk\n1\n1\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, BannerAndNamePrompt() +
                         ListingAndIndexPrompt({{"三国志白话", "HistoryClub北京"}}) +
                         CountsAndModePrompt(1) + SavedLine("魏书 武帝纪") + ClosingLine(1, 0));
  EXPECT_EQ(ReadWholeFile(out.path() / "三国志" / "魏书 武帝纪.MP3"), AudioBytes(300, 5));
}

TEST_F(AlbumRun, PagingCountRuleDecidesThePagesRequested) {
  site.Set("/search/p", SearchPage({{"/u1/album/7", "A", "P"}}));
  // Digits 1, 2, 3 and a "next" link with 2 again: four counted pages, all read. data-page='12'
  // says more may follow: page 5 is asked for and, adding no track, ends the list.
  site.Set("/u1/album/7",
           AlbumPage("<a data-page='1'>1</a><a data-page='2'>2</a><a data-page='3'>3</a>"
                     "<a data-page='12'>12</a><a data-page='2'>next</a>",
                     {}));
  // Pages 1 to 4 each hold one track, which gives the four counted in the prompt.
  for (int page = 1; page <= 4; ++page) {
    site.Set("/u1/album/7?page=" + std::to_string(page),
             AlbumPage("", {"/u1/sound/" + std::to_string(page)}));
  }
  const std::vector<std::string> expected{
      "/search/p",          "/search/p",          "/u1/album/7",        "/u1/album/7?page=1",
      "/u1/album/7?page=2", "/u1/album/7?page=3", "/u1/album/7?page=4", "/u1/album/7?page=5"};
  // An empty mode line downloads nothing, so only page requests are compared.
  const ProgramResult run = Run("p\n1\n\n", 1);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(site.Targets(), expected);
  EXPECT_NE(run.out.find(CountsAndModePrompt(4)), std::string::npos);

  // Targets keep the first run's requests, so only the requests after this index belong to the
  // four-job run.
  const std::size_t before = site.Targets().size();
  const ProgramResult four = Run("p\n1\n\n", 4);
  EXPECT_EQ(four.exitCode, 0);
  // More jobs must not change the transcript, only the order of page requests.
  EXPECT_EQ(four.out, run.out);
  const std::vector<std::string> all = site.Targets();
  ExpectSamePagesAsOneJob({all.begin() + static_cast<std::ptrdiff_t>(before), all.end()}, expected,
                          4);
}

TEST_F(AlbumRun, TwelvePageAlbumGivesEveryTrack) {
  site.Set("/search/twelve", SearchPage({{"/u1/album/7", "A", "P"}}));
  std::string bar;
  // The bar names pages 1 to 12, and every page repeats it, with two tracks per page for 24 in
  // all.
  for (int page = 1; page <= 12; ++page) {
    bar += "<a data-page='" + std::to_string(page) + "'>" + std::to_string(page) + "</a>";
  }
  site.Set("/u1/album/7", AlbumPage(bar + "<a data-page='2'>next</a>", {}));
  std::vector<std::string> expected{"/search/twelve", "/search/twelve", "/u1/album/7"};
  for (int page = 1; page <= 12; ++page) {
    const std::string target = "/u1/album/7?page=" + std::to_string(page);
    site.Set(target, AlbumPage(bar, {"/u1/sound/" + std::to_string(page * 10),
                                     "/u1/sound/" + std::to_string(page * 10 + 1)}));
    expected.push_back(target);
  }
  // Page 13 holds a track, so reading it would raise the count to 25 and add a target.
  site.Set("/u1/album/7?page=13", AlbumPage("", {"/u1/sound/999"}));
  for (const int jobs : {1, 4}) {
    const std::size_t before = site.Targets().size();
    const ProgramResult run = Run("twelve\n1\n\n", jobs);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, BannerAndNamePrompt() + ListingAndIndexPrompt({{"A", "P"}}) +
                           CountsAndModePrompt(24));
    const std::vector<std::string> all = site.Targets();
    const std::vector<std::string> targets(all.begin() + static_cast<std::ptrdiff_t>(before),
                                           all.end());
    // Every page the bar counts is read, and nothing past them: page 13 is never asked for.
    if (jobs == 1) {
      EXPECT_EQ(targets, expected);
    } else {
      // Passing 1 allows no extra page: with a full bar even four jobs must read exactly pages 1
      // to 12.
      ExpectSamePagesAsOneJob(targets, expected, 1);
    }
  }
}

TEST_F(AlbumRun, TypedNameIsOnePathSegment) {
  struct Case {
    std::string name;
    std::string target;
  };
  // "#", "/", "?", "%", "\" and blanks are percent-encoded while "=" stays raw, so "../" cannot
  // add path segments or a query.
  const std::vector<Case> cases{
      {"C#/1?", "/search/C%23%2F1%3F"},
      {"C# 100%?x=1", "/search/C%23%20100%25%3Fx=1"},
      {"../../admin?x=1", "/search/..%2F..%2Fadmin%3Fx=1"},
      {"a\\b", "/search/a%5Cb"},
      // 乗 is 81 5C in the code page: its trail byte is no "\" on the wire.
      {"乗", "/search/%E4%B9%97"},
  };
  // In the code page 乗's trail byte equals "\". The expected target encodes the UTF-8 bytes
  // instead, so that byte never reaches the wire.
  ASSERT_EQ(ConvertStrict("乗", "UTF-8", "GB18030"), "\x81\x5C");
  for (const auto& c : cases) {
    // A site of its own per case makes Targets hold only this case's two search requests.
    AlbumSite own;
    own.Set(c.target, SearchPage({{"/u1/album/7", "Found", "P"}}));
    const ProgramResult run = RunQuelloraDl({"--origin", own.Origin()}, c.name + "\n\n\n");
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(own.Targets(), (std::vector<std::string>{c.target, c.target})) << c.name;
    EXPECT_EQ(run.out, BannerAndNamePrompt() + ListingAndIndexPrompt({{"Found", "P"}})) << c.name;
  }
}

TEST_F(AlbumRun, AnchorsOfAnotherOwnerGiveEmptyIds) {
  site.Set("/search/o", SearchPage({{"/u1/album/7", "A", "P"}}));
  // The second anchor belongs to owner u2 inside u1's album, which the program turns into an empty
  // id.
  site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/101", "/u2/sound/5"}));
  ServeTrack("101", "Album", "Track 1", AudioBytes(10, 1));
  // One job, so the empty id's request comes after track 1's audio.
  const ProgramResult run = RunQuelloraDl(
      {"--origin", site.Origin(), "--output-dir", out.path().string(), "--jobs", "1"}, "o\n1\n1\n");
  // The empty id is counted and requested as "/tracks/.json", which the service does not know.
  EXPECT_NE(run.out.find(CountsAndModePrompt(2) + SavedLine("Track 1") + FailedLineStart("")),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(ClosingLine(1, 1)), std::string::npos);
  const auto targets = site.Targets();
  ASSERT_GE(targets.size(), 7u);
  // The order is search, search, album, page 1, 101's JSON, 101's audio, and then at index 6 the
  // empty id's JSON.
  EXPECT_EQ(targets[6], "/tracks/.json");
  // One failed track makes the exit code 1 even though the other track was saved.
  EXPECT_EQ(run.exitCode, 1);
}

TEST_F(AlbumRun, FullWidthIndexSelectsTheRow) {
  ServeStandardAlbum();
  site.Set("/u2/album/8?page=1", AlbumPage("", {"/u2/sound/9"}));
  // The full-width digit ２ is read as index 2, choosing /u2/album/8, whose one page holds one
  // track.
  const ProgramResult run = Run("name\n２\n\n");
  EXPECT_EQ(run.exitCode, 0);
  const auto targets = site.Targets();
  // There are four requests: the search twice, the album page and its page 1, with no download
  // since the mode is empty.
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[2], "/u2/album/8");
  EXPECT_NE(run.out.find(CountsAndModePrompt(1)), std::string::npos);
}

TEST_F(AlbumRun, IndexBeyondTheListOrWithoutAlbumsRequestsNoAlbum) {
  ServeStandardAlbum();
  // An index past the two rows, zero, a negative number or a non-number chooses no album; the
  // count prompt shows 0 and mode 1 then downloads nothing.
  for (const char* index : {"3", "0", "-1", "x"}) {
    const ProgramResult run = Run(std::string("name\n") + index + "\n1\n");
    EXPECT_EQ(run.exitCode, 0) << index;
    EXPECT_NE(run.out.find(CountsAndModePrompt(0)), std::string::npos) << index;
  }
  for (const auto& target : site.Targets()) EXPECT_EQ(target, "/search/name");
}

TEST_F(AlbumRun, DifferingBlockCountsListNothingAndSelectNothing) {
  // Two title blocks but one publisher block: the counts differ, so the listing is empty.
  site.Set("/search/d",
           "<div class=\"info title\"><a href=\"/u1/album/7\" hashlink>A</a></div>"
           "<div class=\"info title\"><a href=\"/u1/album/8\" hashlink>B</a></div>"
           "<div class=\"info last\"><a hashlink>P<i></div>");
  const ProgramResult run = Run("d\n1\n1\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, BannerAndNamePrompt() + ListingAndIndexPrompt({}) + CountsAndModePrompt(0));
  // No album page is asked for, only the search twice.
  EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/search/d", "/search/d"}));
}

TEST_F(AlbumRun, UpperCaseBlockMarkersStillDelimitAlbums) {
  // Block classes match whatever their letter case, so mixed- and upper-case markers still give
  // one row.
  site.Set("/search/u",
           "<DIV CLASS=\"INFO TITLE\"><a href=\"/u1/album/7\" hashlink>Upper</a></DIV>"
           "<Div Class=\"Info Last\"><a hashlink>Pub<i></dIV>");
  const ProgramResult run = Run("u\n\n\n");
  EXPECT_EQ(run.out, BannerAndNamePrompt() + ListingAndIndexPrompt({{"Upper", "Pub"}}));
}

// An installed program must not write where it is installed: a copy of the program in one
// folder, started in another, saves the album in the folder it was started in.
TEST(AlbumRunWithoutOutputFolder, AlbumFoldersGoIntoTheStartFolderNotBesideTheProgram) {
  AlbumSite site;
  site.Set("/search/b", SearchPage({{"/u1/album/7", "A", "P"}}));
  site.Set("/u1/album/7?page=1", AlbumPage("", {"/u1/sound/1"}));
  site.Set("/tracks/1.json", TrackJson(site.Origin() + "/audio/1.mp3", "Beside", "Track"),
           "application/json; charset=utf-8");
  site.Set("/audio/1.mp3", AudioBytes(100, 1), "audio/mpeg");
  ScratchFolder scratch;
  fs::create_directories(scratch.path() / "bin");
  fs::create_directories(scratch.path() / "elsewhere");
  // The built program is copied into its own folder and made executable there.
  fs::copy_file(BinDir() + "/quellora-dl", scratch.path() / "bin" / "quellora-dl");
  fs::permissions(scratch.path() / "bin" / "quellora-dl", fs::perms::owner_all);
  ProgramOptions options;
  options.arguments = {"--origin", site.Origin()};
  options.input = "b\n1\n1\n";
  // No --output-dir is passed, so the album can only land in this start folder.
  options.workingDirectory = (scratch.path() / "elsewhere").string();
  // The environment holds only a UTF-8 locale.
  options.environment = {"LANG=C.UTF-8"};
  const ProgramResult run = RunProgram((scratch.path() / "bin" / "quellora-dl").string(), options);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(ReadWholeFile(scratch.path() / "elsewhere" / "Beside" / "Track.MP3"),
            AudioBytes(100, 1));
  // Only the program itself is in its folder.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch.path() / "bin")) {
    ++entries;
  }
  // A single entry means the run wrote nothing beside the program.
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace quellora::testing
