// The demo service serves the catalogue in the shapes the program cuts its fields from.
#include "support/demo_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "http/download.h"
#include "runtime/codepage.h"
#include "support/mp3_file.h"

namespace quellora {
namespace {

using testing::DemoService;
using testing::Mp3Facts;
using testing::ReadMp3;

// Used as the exact search target in several tests, and as the request target the log test expects
// to see echoed back.
const std::string kSanguo = "/search/%E4%B8%89%E5%9B%BD";  // 三国, UTF-8 percent-encoded

// Every text between left and right, in order (the shape the program's block cutting sees).
std::vector<std::string> AllBetween(const std::string& text, const std::string& left,
                                    const std::string& right) {
  // With no left marker in the text, or with empty text, the result is an empty vector.
  std::vector<std::string> pieces;
  std::size_t at = 0;
  // The search resumes past each right marker, so pieces never overlap. A left marker with no
  // right marker after it ends the search. For example, "<b>1</b><b>2" with "<b>" and "</b>"
  // yields only {"1"}.
  while ((at = text.find(left, at)) != std::string::npos) {
    at += left.size();
    const std::size_t end = text.find(right, at);
    if (end == std::string::npos) break;
    pieces.push_back(text.substr(at, end - at));
    at = end + right.size();
  }
  return pieces;
}

// Returns the first piece, or an empty string when there is none, so a missing marker and an empty
// piece look alike to callers.
std::string Between(const std::string& text, const std::string& left, const std::string& right) {
  const std::vector<std::string> pieces = AllBetween(text, left, right);
  return pieces.empty() ? std::string() : pieces.front();
}

// Holds a 4-byte UTF-8 sequence (a character beyond the Basic Multilingual Plane).
bool HasFourByteCharacter(const std::string& utf8) {
  // Only a lead byte of the form 11110xxx (0xF0..0xF7) starts a 4-byte sequence; continuation
  // bytes (10xxxxxx) and shorter lead bytes never pass the mask.
  for (const char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xF8) == 0xF0) return true;
  }
  return false;
}

class DemoServiceTest : public ::testing::Test {
 protected:
  // An ASSERT in SetUp skips the test body when the service did not start, so no test queries a
  // dead origin.
  void SetUp() override { ASSERT_TRUE(service_.Started()) << "QUELLORA_BIN_DIR set?"; }

  // A fresh client per call; a failed connection gives a false result, which Body turns into an
  // empty string so checks fail on content instead of dereferencing nothing.
  httplib::Result Get(const std::string& target) {
    httplib::Client client(service_.Origin());
    return client.Get(target.c_str());
  }
  std::string Body(const std::string& target) {
    auto result = Get(target);
    return result ? result->body : std::string();
  }

  // Each served audio file is 5000 bytes; the size checks below rely on this.
  DemoService service_{{"--audio-bytes", "5000"}};
};

TEST_F(DemoServiceTest, AnnouncesItsAddressOnTheFirstLine) {
  EXPECT_TRUE(std::regex_match(service_.Origin(), std::regex(R"(http://127\.0\.0\.1:[0-9]+)")))
      << service_.Origin();
}

TEST_F(DemoServiceTest, SearchListsTitleAndPublisherBlocksInPairs) {
  auto result = Get(kSanguo);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  const std::string& page = result->body;
  const auto titles = AllBetween(page, "<div class=\"info title\">", "</div>");
  const auto publishers = AllBetween(page, "<div class=\"info last\">", "</div>");
  ASSERT_GE(titles.size(), 2u);
  // Title and publisher blocks are paired by position, so their counts must match.
  ASSERT_EQ(titles.size(), publishers.size());
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const std::string name = Between(titles[i], "hashlink>", "</a>");
    const std::string link = Between(titles[i], "<a href=\"", "\" hashlink>");
    const std::string publisher = Between(publishers[i], "hashlink>", "<i");
    EXPECT_NE(name.find("三国"), std::string::npos) << name;
    EXPECT_NE(name.find("《"), std::string::npos) << name;
    EXPECT_NE(name.find("》"), std::string::npos) << name;
    EXPECT_NE(name.find(' '), std::string::npos) << name;
    EXPECT_NE(publisher.find(' '), std::string::npos) << publisher;
    EXPECT_TRUE(std::regex_match(link, std::regex("/[^/]+/album/[^/]+"))) << link;
  }
  // The charset must be declared both near the top of the page and in the Content-Type header.
  EXPECT_NE(page.substr(0, 1024).find("charset=utf-8"), std::string::npos);
  EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8");
}

TEST_F(DemoServiceTest, SearchMatchesOnlyAlbumsHoldingTheName) {
  const std::string page = Body("/search/%E8%A5%BF%E6%B8%B8");  // 西游
  // Only one album matches this name, and a name with no match yields neither kind of block.
  ASSERT_EQ(AllBetween(page, "<div class=\"info title\">", "</div>").size(), 1u);
  const std::string none = Body("/search/%E7%BA%A2%E6%A5%BC%E6%A2%A6");  // 红楼梦
  EXPECT_TRUE(AllBetween(none, "<div class=\"info title\">", "</div>").empty());
  EXPECT_TRUE(AllBetween(none, "<div class=\"info last\">", "</div>").empty());
}

TEST_F(DemoServiceTest, FirstSanguoAlbumHasAPagingBarAndTwentyFiveTracks) {
  const std::string search = Body(kSanguo);
  const std::string link = Between(Between(search, "<div class=\"info title\">", "</div>"),
                                   "<a href=\"", "\" hashlink>");
  ASSERT_FALSE(link.empty());
  // The owner is the first path segment of the link; for "/u1001/album/7" it is "u1001". Track
  // links are matched under that owner.
  const std::string owner = Between(link, "/", "/");

  const std::string first = Body(link);
  const std::string bar = Between(first, "<div class=\"pagingBar_wrapper\"", "</div>");
  std::vector<std::string> digits;
  // One digit per link; the next-page link repeats a digit, which the set-size check below relies
  // on.
  const std::regex pageLink("data-page='(\\d)'");
  for (auto it = std::sregex_iterator(bar.begin(), bar.end(), pageLink);
       it != std::sregex_iterator(); ++it) {
    digits.push_back((*it)[1]);
  }
  ASSERT_GE(digits.size(), 4u) << bar;
  EXPECT_LT(std::set<std::string>(digits.begin(), digits.end()).size(), digits.size())
      << "the next link repeats a page digit";

  std::vector<std::string> ids;
  int pagesWithTracks = 0;
  // Pages are fetched up to the number of paging links, which is more than the real page count.
  // Any extra page must add no track anchors, or the count of 25 or the uniqueness check fails.
  for (std::size_t p = 1; p <= digits.size(); ++p) {
    const std::string page = Body(link + "?page=" + std::to_string(p));
    const auto anchors = AllBetween(page, "<a class=\"title\"", ">");
    if (!anchors.empty()) ++pagesWithTracks;
    for (const std::string& anchor : anchors) {
      ids.push_back(Between(anchor, "href=\"/" + owner + "/sound/", "\""));
      EXPECT_FALSE(ids.back().empty()) << anchor;
    }
  }
  EXPECT_GE(pagesWithTracks, 3);
  EXPECT_EQ(ids.size(), 25u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

TEST_F(DemoServiceTest, TrackDescriptionsAreUtf8JsonWithTheThreeMembers) {
  bool unsafeForFileNames = false;
  bool outsideGbk = false;
  // These ids are the tracks of the first album. The flags only prove that at least one title is
  // unsafe for file names and at least one lies outside GBK.
  for (int id = 10001; id <= 10025; ++id) {
    auto result = Get("/tracks/" + std::to_string(id) + ".json");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
    const auto json = nlohmann::json::parse(result->body);
    const std::string play = json.at("play_path");
    const std::string title = json.at("title");
    // rfind at position 0 returning 0 is a starts-with test: the audio must come from this same
    // origin.
    EXPECT_EQ(play.rfind(service_.Origin() + "/", 0), 0u) << play;
    EXPECT_FALSE(std::string(json.at("album_title")).empty());
    EXPECT_FALSE(title.empty());
    if (title.find_first_of("/:") != std::string::npos) unsafeForFileNames = true;
    if (HasFourByteCharacter(title)) {
      outsideGbk = true;
      // A character beyond the Basic Multilingual Plane must make strict conversion to GBK fail.
      EXPECT_FALSE(ConvertStrict(title, "UTF-8", "GBK").has_value()) << title;
    }
  }
  EXPECT_TRUE(unsafeForFileNames);
  EXPECT_TRUE(outsideGbk);
  EXPECT_EQ(Get("/tracks/nope.json")->status, 404);
}

TEST_F(DemoServiceTest, EachTrackHasItsOwnMp3FileOfTheRequestedSize) {
  struct Case {
    const char* id;
    const char* title;
  };
  const Case cases[] = {{"10001", "第01回 宴桃园豪杰三结义"},
                        {"10002", "第02回 张翼德怒鞭督邮"},
                        {"20001", "魏书 武帝纪"}};
  // Collects each track's bytes; the final size of 3 shows that no two tracks share a body.
  std::set<std::string> bodies;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto json = nlohmann::json::parse(Body(std::string("/tracks/") + c.id + ".json"));
    const std::string play = json.at("play_path");
    // Stripping the origin turns the absolute play_path into a target for the test's client.
    auto result = Get(play.substr(service_.Origin().size()));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "audio/mpeg");
    const std::string& audio = result->body;
    ASSERT_EQ(audio.size(), 5000u);
    bodies.insert(audio);
    // One ID3v2.4 tag naming the track, then MPEG-1 Layer III frames, 128 kbit/s, 44.1 kHz, no
    // padding: a frame every 417 bytes, its side information zeroed (silence), the track id in
    // its ancillary data.
    const Mp3Facts facts = ReadMp3(audio);
    EXPECT_EQ(facts.leadingTags, 1);
    EXPECT_EQ(facts.tagVersion, 4u);
    EXPECT_EQ(facts.title, c.title);
    EXPECT_EQ(facts.comment, std::string("track ") + c.id);
    // The first frame sync must sit right where the tag ends, with nothing in between.
    EXPECT_EQ(facts.firstFrame, static_cast<long>(facts.audioAt));
    ASSERT_GT(facts.audioAt, 0u);
    const std::string stamp = std::string("track ") + c.id;
    // Walks frames every 417 bytes from the end of the tag. The 17 bytes after each 4-byte header
    // must be zero, and the stamp starts at offset 21 (4 + 17). A trailing partial frame has only
    // its header checked.
    for (std::size_t at = facts.audioAt; at + 4 <= audio.size(); at += 417) {
      EXPECT_EQ(audio.substr(at, 4), "\xFF\xFB\x90\xC4") << "frame at " << at;
      if (at + 417 <= audio.size()) {
        EXPECT_EQ(audio.substr(at + 4, 17), std::string(17, '\0')) << "frame at " << at;
        EXPECT_EQ(audio.substr(at + 21, stamp.size()), stamp) << "frame at " << at;
      }
    }
  }
  EXPECT_EQ(bodies.size(), 3u) << "every track's bytes differ";
}

// With 1000 bytes no tag is written, so frames start at offset 0 and the next one at 417.
TEST(DemoServiceAudioTest, AFileTooSmallForTheTagIsStampedFramesOfTheExactSize) {
  DemoService service({"--audio-bytes", "1000"});
  ASSERT_TRUE(service.Started());
  httplib::Client client(service.Origin());
  const auto first = client.Get("/audio/10001.mp3");
  const auto second = client.Get("/audio/10002.mp3");
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->body.size(), 1000u);
  ASSERT_EQ(second->body.size(), 1000u);
  EXPECT_NE(first->body, second->body);
  for (const std::string& audio : {first->body, second->body}) {
    EXPECT_EQ(ReadMp3(audio).leadingTags, 0);
    EXPECT_EQ(audio.substr(0, 4), "\xFF\xFB\x90\xC4");
    EXPECT_EQ(audio.substr(417, 4), "\xFF\xFB\x90\xC4");
  }
  // The first frame's stamp sits at 21, and "track 10001" is 11 bytes long.
  EXPECT_EQ(first->body.substr(21, 11), "track 10001");
}

TEST_F(DemoServiceTest, OneAlbumIsServedInGbkAndSaysSo) {
  // The second search result is the album served in GBK.
  const auto titles = AllBetween(Body(kSanguo), "<div class=\"info title\">", "</div>");
  ASSERT_GE(titles.size(), 2u);
  const std::string link = Between(titles[1], "<a href=\"", "\" hashlink>");
  auto result = Get(link);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=gbk");
  const std::string& page = result->body;
  EXPECT_NE(page.substr(0, 1024).find("charset=gbk"), std::string::npos);
  // Strict conversion from UTF-8 fails, which shows the page bytes are not valid UTF-8; decoding
  // them as GBK must succeed.
  EXPECT_FALSE(ConvertStrict(page, "UTF-8", "UTF-16LE").has_value()) << "not UTF-8";
  const auto decoded = ConvertStrict(page, "GBK", "UTF-8");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_NE(decoded->find("三国志"), std::string::npos);
  EXPECT_FALSE(AllBetween(page, "<a class=\"title\"", ">").empty());
}

TEST_F(DemoServiceTest, TheDownloadOperationFetchesAWholeTrack) {
  const auto json = nlohmann::json::parse(Body("/tracks/10005.json"));
  Bytes audio;
  const Outcome result =
      HttpReadFileChecked(FromUtf8(json.at("play_path").get<std::string>()), audio);
  EXPECT_TRUE(result.done()) << result.reason;
  EXPECT_EQ(audio.size(), 5000u);
}

// Log lines are read in request order. The library client's request is logged as HTTP/1.1, and the
// program's HttpReadFile as HTTP/1.0.
TEST(DemoServiceLogTest, LogsMethodTargetAndVersionPerRequest) {
  DemoService service({"--log"});
  ASSERT_TRUE(service.Started());
  httplib::Client client(service.Origin());
  ASSERT_TRUE(client.Get(kSanguo.c_str()));
  EXPECT_EQ(service.ReadLine(), "GET " + kSanguo + " HTTP/1.1");
  HttpReadFile(service.Origin() + "/tracks/10001.json");
  EXPECT_EQ(service.ReadLine(), "GET /tracks/10001.json HTTP/1.0");
}

TEST(DemoServicePacingTest, PacedAnswersStayComplete) {
  // Rate and latency slow the answer down; the check is only that the 100000 bytes still arrive
  // whole and well formed.
  DemoService service({"--rate", "4096", "--latency-ms", "5", "--audio-bytes", "100000"});
  ASSERT_TRUE(service.Started());
  Bytes audio;
  const Outcome result = HttpReadFileChecked(service.Origin() + "/audio/10001.mp3", audio);
  EXPECT_TRUE(result.done()) << result.reason;
  ASSERT_EQ(audio.size(), 100000u);
  const Mp3Facts facts = ReadMp3(std::string(audio.begin(), audio.end()));
  EXPECT_EQ(facts.comment, "track 10001");
  EXPECT_EQ(facts.firstFrame, static_cast<long>(facts.audioAt));
  Bytes page;
  // The last track of the first album sits on page 3, so that paged page must also arrive
  // complete.
  EXPECT_TRUE(HttpReadFileChecked(service.Origin() + "/u1001/album/7?page=3", page).done());
  EXPECT_NE(std::string(page.begin(), page.end()).find("/u1001/sound/10025"), std::string::npos);
}

}  // namespace
}  // namespace quellora
