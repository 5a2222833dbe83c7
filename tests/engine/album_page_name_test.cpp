// The album's name as its album page heads it: what an album given by its address is called in
// the events file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/album_core.h"
#include "runtime/codepage.h"

namespace quellora {
namespace {

struct NameCase {
  const char* page;  // UTF-8
  const char* name;  // UTF-8
};

class AlbumNameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(AlbumNameTable, IsTheHeadingCleanedAsAListedName) {
  const NameCase& c = GetParam();
  EXPECT_EQ(ToUtf8(AlbumNameOnPage(FromUtf8(c.page))), c.name) << c.page;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlbumNameTable,
    ::testing::Values(
        // The demo service's album page: the same text as its listed name.
        NameCase{"<title>《三国演义》 评书 全集</title><h1>《三国演义》 评书 全集</h1>",
                 "三国演义评书全集"},
        // The heading wins over the title, which often carries the site's name.
        NameCase{"<title>三国 - Audio Site</title><h1 class=\"album\">三国</h1>", "三国"},
        NameCase{"<H1 id=x>\r\n  <span>三国</span> <b>演义</b>\n</H1>", "三国演义"},
        // Without a heading (or with an empty one) the title names the album.
        NameCase{"<html><title>Only Title</title></html>", "OnlyTitle"},
        NameCase{"<h1></h1><title>Only Title</title>", "OnlyTitle"},
        NameCase{"<h1> <img src=x> </h1><title>T</title>", "T"},
        // Nothing names it: no name, rather than a guess.
        NameCase{"<html><body>tracks</body></html>", ""}, NameCase{"<h1>never closed", ""},
        NameCase{"", ""}));

TEST(AlbumTrackIds, TakesTheNameFromTheFirstAnswerOfTheAlbumPage) {
  const std::string origin = "http://origin.test";
  const PageFetcher fetch = [&](std::string_view address) {
    PageRead read{Text(), Outcome::Done()};
    // Only the first answer (the album page without a page number) heads it "First".
    read.body = address == origin + "/u1/album/7" ? "<h1>First</h1>" : "<h1>Later</h1>";
    return read;
  };
  EXPECT_EQ(AlbumTrackIds(origin, "/u1/album/7", fetch).name, "First");
}

}  // namespace
}  // namespace quellora
