// The album core as values: no console, no globals, a fetcher the test holds.
#include "engine/album_core.h"

#include <gtest/gtest.h>

#include <map>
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
    return found == pages.end() ? Text() : Text(found->second);
  };
  // An anchor to another owner's sound keeps its place with an empty id.
  EXPECT_EQ(AlbumTrackIds(origin, "/u1/album/7", fetch), (std::vector<Text>{"11", "", "13"}));
  EXPECT_EQ(requested,
            (std::vector<std::string>{origin + "/u1/album/7", origin + "/u1/album/7?page=1",
                                      origin + "/u1/album/7?page=2"}));
}

}  // namespace
}  // namespace quellora
