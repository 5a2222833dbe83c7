/*
 * Exercises SearchAlbums against canned answers. The search address is fetched twice: the first
 * answer supplies the title blocks (name and link) and the second supplies the publisher blocks.
 * The pairs fill the three-column AlbumTable, reach the observer and are printed between
 * separators. Blocks are split on their div markers whatever the case, but an upper-case HASHLINK
 * is not matched for fields, and blanks are stripped from every field.
 */
#include <gtest/gtest.h>

#include "runtime/codepage.h"
#include "workflow_fixture.h"

namespace quellora {
namespace {

using AlbumSearchTest = WorkflowTest;

const char* const kAddress = "http://origin.test/search/x";
// Printed first, after every album, and alone when no album is listed.
const char* const kSeparator = "\r\n*********************\r\n";

TEST_F(AlbumSearchTest, FillsTheTableAndListsEveryAlbum) {
  SearchAddress = kAddress;
  Serve(kAddress,
        "<div class=\"info title\"><a href=\"/u1/album/7\" hashlink>《My Album》</a></div>"
        "<div class=\"info last\"><a href=\"/u1\" hashlink> Some One <i class=\"x\"></i></div>"
        "<DIV CLASS=\"INFO TITLE\"><a href=\"/u 2/album/8\" hashlink>三国　演义</a></DIV>"
        "<div class=\"info last\"><a hashlink>出版 人<i></i></div>");
  const std::string out = Output([&] { SearchAlbums(); });

  // The same address is fetched once for each kind of block.
  EXPECT_EQ(requested, (std::vector<std::string>{kAddress, kAddress}));
  // The observer hears the same albums, in order.
  ASSERT_EQ(heard.listed.size(), 1u);
  ASSERT_EQ(heard.listed[0].size(), 2u);
  EXPECT_EQ(ToUtf8(heard.listed[0][1].name), "三国演义");
  ASSERT_EQ(AlbumTable.DimensionCount(), 2);
  ASSERT_EQ(AlbumTable.DimensionSize(1), 2);
  // From 《My Album》 the brackets and the blank are dropped; column 1 is the name, 2 the link and 3
  // the publisher.
  EXPECT_EQ(ToUtf8(AlbumTable.At(1, 1)), "MyAlbum");
  EXPECT_EQ(ToUtf8(AlbumTable.At(1, 2)), "/u1/album/7");
  // Publisher text stops at the <i tag, so " Some One " becomes SomeOne.
  EXPECT_EQ(ToUtf8(AlbumTable.At(1, 3)), "SomeOne");
  // Upper-case block markers delimit blocks; blanks (full-width too) are removed everywhere.
  EXPECT_EQ(ToUtf8(AlbumTable.At(2, 1)), "三国演义");
  EXPECT_EQ(ToUtf8(AlbumTable.At(2, 2)), "/u2/album/8");
  EXPECT_EQ(ToUtf8(AlbumTable.At(2, 3)), "出版人");
  // Each album prints its number, a blank line, its name and its publisher, then a separator;
  // links are not printed.
  EXPECT_EQ(out, std::string(kSeparator) + "\r\n序号：1\r\n\r\n专辑名：MyAlbum\r\n发布人：SomeOne" +
                     kSeparator + "\r\n序号：2\r\n\r\n专辑名：三国演义\r\n发布人：出版人" +
                     kSeparator);
}

// The fetcher tells the two requests apart by count, which shows that publishers are read only
// from the second answer.
TEST_F(AlbumSearchTest, PublishersComeFromTheSecondAnswer) {
  SearchAddress = kAddress;
  int calls = 0;
  SetPageFetcher([&](std::string_view) {
    ++calls;
    return Text(calls == 1 ? "<div class=\"info title\"><a href=\"/a/album/1\" hashlink>A</a></div>"
                           : "<div class=\"info last\"><a hashlink>Second<i></div>");
  });
  Output([&] { SearchAlbums(); });
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(AlbumTable.DimensionCount(), 2);
  EXPECT_EQ(AlbumTable.At(1, 1), "A");
  EXPECT_EQ(AlbumTable.At(1, 3), "Second");
}

TEST_F(AlbumSearchTest, MissingMarkersGiveEmptyFieldsButTheAlbumIsListed) {
  SearchAddress = kAddress;
  Serve(kAddress,
        "<div class=\"info title\"><a href=\"/u1/album/7\" HASHLINK>Name</a></div>"
        "<div class=\"info last\">nobody</div>");
  const std::string out = Output([&] { SearchAlbums(); });
  // The block is counted because its div marker matches, but the upper-case HASHLINK and the
  // publisher block without an anchor leave every field empty.
  ASSERT_EQ(AlbumTable.DimensionCount(), 2);
  EXPECT_EQ(AlbumTable.At(1, 1), "");
  EXPECT_EQ(AlbumTable.At(1, 2), "");
  EXPECT_EQ(AlbumTable.At(1, 3), "");
  EXPECT_EQ(out, std::string(kSeparator) + "\r\n序号：1\r\n\r\n专辑名：\r\n发布人：" + kSeparator);
}

TEST_F(AlbumSearchTest, DifferingBlockCountsPrintOnlyTheSeparator) {
  SearchAddress = kAddress;
  Serve(kAddress,
        "<div class=\"info title\"><a href=\"/u/album/1\" hashlink>A</a></div>"
        "<div class=\"info title\"><a href=\"/u/album/2\" hashlink>B</a></div>"
        "<div class=\"info last\"><a hashlink>P<i></div>");
  // Two title blocks cannot be paired with one publisher block, so the table is reset to one empty
  // dimension and only the opening separator prints.
  EXPECT_EQ(Output([&] { SearchAlbums(); }), kSeparator);
  EXPECT_EQ(AlbumTable.DimensionCount(), 1);
  EXPECT_EQ(AlbumTable.ElementCount(), 0);
}

TEST_F(AlbumSearchTest, NoAlbumOrAFailedRequestLeavesTheTableEmpty) {
  SearchAddress = kAddress;  // nothing served: the fetch gives the empty text
  EXPECT_EQ(Output([&] { SearchAlbums(); }), kSeparator);
  EXPECT_EQ(AlbumTable.DimensionCount(), 1);
  EXPECT_EQ(AlbumTable.ElementCount(), 0);
  // Both fetches still happen even though the first answer is empty.
  EXPECT_EQ(requested.size(), 2u);
}

}  // namespace
}  // namespace quellora
