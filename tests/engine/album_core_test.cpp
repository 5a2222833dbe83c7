// The album core as values: no console, no globals, a fetcher the test holds.
#include "engine/album_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/codepage.h"

namespace quellora {
namespace {

TEST(AlbumsOnSearchPages, NamesAndLinksFromTheFirstPagePublishersFromTheSecond) {
  const Text titles = "<div class=\"info title\"><a href=\"/u1/album/7\" hashlink>" +
                      FromUtf8("《三国 演义》") +
                      "</a></div><div class=\"info last\"><a hashlink>ignored<i></div>";
  const Text publishers = "<div class=\"info last\"><a hashlink> Some One <i></div>";
  const std::vector<AlbumListing> albums = AlbumsOnSearchPages(titles, publishers);
  ASSERT_EQ(albums.size(), 1u);
  EXPECT_EQ(ToUtf8(albums[0].name), "三国演义");
  EXPECT_EQ(albums[0].link, "/u1/album/7");
  EXPECT_EQ(albums[0].publisher, "SomeOne");
}

TEST(AlbumsOnSearchPages, DifferentCountsOnTheTwoPagesListNothing) {
  const Text titles = "<div class=\"info title\"><a href=\"/a\" hashlink>A</a></div>";
  EXPECT_TRUE(AlbumsOnSearchPages(titles, "").empty());
  EXPECT_TRUE(AlbumsOnSearchPages("", "").empty());
}

TEST(AlbumTrackIds, ReadsEveryCountedPageAfterTheFirstAnswer) {
  const std::string origin = "http://origin.test";
  const std::string bar =
      "<div class=\"pagingBar_wrapper\"><a data-page='1'></a><a data-page='2'></a></div>";
  const std::map<std::string, std::string> pages = {
      {origin + "/u1/album/7", bar},
      {origin + "/u1/album/7?page=1",
       "<a class=\"title\" href=\"/u1/sound/11\"><a class=\"title\" href=\"/u9/sound/12\">"},
      {origin + "/u1/album/7?page=2", "<a class=\"title\" href=\"/u1/sound/13\">"},
  };
  std::vector<std::string> requested;
  const PageFetcher fetch = [&](std::string_view address) {
    requested.emplace_back(address);
    const auto found = pages.find(std::string(address));
    PageRead read{Text(), Outcome::Done()};
    if (found != pages.end()) read.body = found->second;
    return read;
  };
  // An anchor to another owner's sound keeps its place with an empty id.
  const TrackCollection collection = AlbumTrackIds(origin, "/u1/album/7", fetch);
  EXPECT_EQ(collection.ids, (std::vector<Text>{"11", "", "13"}));
  EXPECT_TRUE(collection.failures.empty());
  EXPECT_EQ(requested,
            (std::vector<std::string>{origin + "/u1/album/7", origin + "/u1/album/7?page=1",
                                      origin + "/u1/album/7?page=2"}));
}

// Pages that cannot be read are each named with their reason; the other pages are still read,
// and a page past the counted ones that is not there (404) just ends the list.
struct CollectionCase {
  const char* name;
  std::map<std::string, PageRead> pages;  // below the album link; missing ones are empty pages
  std::vector<Text> ids;
  std::vector<std::string> failures;
  int requests;
};

class CollectionFailureTable : public ::testing::TestWithParam<CollectionCase> {};

PageRead Body(const std::string& body) {
  return {body, Outcome::Done()};
}
PageRead Failed(long status, const std::string& reason) {
  PageRead read;
  read.outcome = status != 0 ? Outcome::HttpFailure(status, "", reason)
                             : Outcome::Failure(FailureKind::kOther, reason);
  return read;
}

const std::string kTwoCounted =
    "<div class=\"pagingBar_wrapper\"><a data-page='1'></a><a data-page='2'></a></div>";
const std::string kOneCountedUpTo12 =
    "<div class=\"pagingBar_wrapper\"><a data-page='1'></a><a data-page='12'></a></div>";

// Read one page at a time and four at once, the collection is the same; four at once may ask for
// up to three pages past the one that ends the list. The ids heard page by page are the same.
TEST_P(CollectionFailureTable, NamesEachPageThatFailed) {
  const CollectionCase& c = GetParam();
  for (const int width : {1, 4}) {
    std::atomic<int> requests = 0;
    const PageFetcher fetch = [&](std::string_view address) {
      ++requests;
      const std::string below(address.substr(std::string_view("http://o.test/u1/album/7").size()));
      const auto found = c.pages.find(below);
      return found == c.pages.end() ? PageRead{Text(), Outcome::Done()} : found->second;
    };
    // Each page's ids are heard as the collection goes, in page order: all of them together.
    std::vector<Text> heard;
    const PageIdsFound found = [&](const std::vector<Text>& ids) {
      EXPECT_FALSE(ids.empty()) << c.name;
      heard.insert(heard.end(), ids.begin(), ids.end());
    };
    const TrackCollection collection =
        AlbumTrackIds("http://o.test", "/u1/album/7", fetch, width, found);
    EXPECT_EQ(collection.ids, c.ids) << c.name << ", width " << width;
    EXPECT_EQ(heard, c.ids) << c.name << ", width " << width;
    EXPECT_EQ(collection.failures, c.failures) << c.name << ", width " << width;
    if (width == 1) {
      EXPECT_EQ(requests, c.requests) << c.name;
    } else {
      EXPECT_GE(requests, c.requests) << c.name;
      EXPECT_LE(requests, c.requests + width - 1) << c.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CollectionFailureTable,
    ::testing::Values(
        CollectionCase{"album page fails",
                       {{"", Failed(503, "HTTP 503, 4 tries")},
                        {"?page=1", Body("<a class=\"title\" href=\"/u1/sound/1\">")}},
                       {"1"},
                       {"album page: HTTP 503, 4 tries"},
                       2},
        CollectionCase{"a counted page fails, the next is still read",
                       {{"", Body(kTwoCounted)},
                        {"?page=1", Failed(0, "cannot reach o.test:80: connection refused")},
                        {"?page=2", Body("<a class=\"title\" href=\"/u1/sound/2\">")}},
                       {"2"},
                       {"track list page 1: cannot reach o.test:80: connection refused"},
                       3},
        CollectionCase{"a 404 past the counted pages ends the list",
                       {{"", Body(kOneCountedUpTo12)},
                        {"?page=1", Body("<a class=\"title\" href=\"/u1/sound/1\">")},
                        {"?page=2", Failed(404, "HTTP 404")}},
                       {"1"},
                       {},
                       3},
        CollectionCase{"a 503 past the counted pages is a failure",
                       {{"", Body(kOneCountedUpTo12)},
                        {"?page=1", Body("<a class=\"title\" href=\"/u1/sound/1\">")},
                        {"?page=2", Failed(503, "HTTP 503, 4 tries")}},
                       {"1"},
                       {"track list page 2: HTTP 503, 4 tries"},
                       3},
        CollectionCase{"pages past the counted ones are read while each adds a track",
                       {{"", Body(kOneCountedUpTo12)},
                        {"?page=1", Body("<a class=\"title\" href=\"/u1/sound/1\">")},
                        {"?page=2", Body("<a class=\"title\" href=\"/u1/sound/2\">")},
                        {"?page=3", Body("<a class=\"title\" href=\"/u1/sound/3\">")}},
                       {"1", "2", "3"},
                       {},
                       5}),
    [](const ::testing::TestParamInfo<CollectionCase>& info) {
      return "Case" + std::to_string(info.index);
    });

// Four pages at a time: the fetcher holds every answer until four requests are in, then lets
// them go last page first; the ids still come in page order.
TEST(AlbumTrackIds, FetchesUpToWidthPagesAtOnceAndKeepsPageOrder) {
  const std::string bar =
      "<div class=\"pagingBar_wrapper\"><a data-page='1'></a><a data-page='2'>"
      "</a><a data-page='3'></a><a data-page='4'></a><a data-page='5'></a></div>";
  std::mutex mutex;
  std::condition_variable changed;
  int inFlight = 0;
  int mostInFlight = 0;
  int released = 5;  // pages above this number may answer
  const PageFetcher fetch = [&](std::string_view address) {
    const std::string text(address);
    if (text.find("?page=") == std::string::npos) return Body(bar);
    const int page = std::stoi(text.substr(text.find('=') + 1));
    std::unique_lock lock(mutex);
    mostInFlight = std::max(mostInFlight, ++inFlight);
    if (inFlight == 4) released = 3;
    changed.notify_all();
    // A fetcher that is never joined by a fourth request gives up after a while, so a
    // one-at-a-time collection fails the assertions below instead of hanging.
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return page > released || page == 5; });
    released = std::min(released, page - 2);
    --inFlight;
    changed.notify_all();
    return Body("<a class=\"title\" href=\"/u1/sound/" + std::to_string(page) + "\">");
  };
  const TrackCollection collection = AlbumTrackIds("http://o.test", "/u1/album/7", fetch, 4);
  EXPECT_EQ(collection.ids, (std::vector<Text>{"1", "2", "3", "4", "5"}));
  EXPECT_TRUE(collection.failures.empty());
  EXPECT_EQ(mostInFlight, 4);
}

}  // namespace
}  // namespace quellora
