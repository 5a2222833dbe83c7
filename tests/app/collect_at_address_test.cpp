// CollectTracksAt: an album given by its address is read from that address's origin, starts a
// list of its own and is heard as chosen by its address, with the name its page heads it with.
#include <gtest/gtest.h>

#include "workflow_fixture.h"

namespace quellora {
namespace {

class CollectAtAddressTest : public WorkflowTest {
 protected:
  static AlbumAddress At(const std::string& origin, const std::string& number) {
    return {origin + "/u1/album/" + number + "?page=2", origin, "/u1/album/" + number, "u1"};
  }
};

TEST_F(CollectAtAddressTest, ReadsTheAlbumFromItsOwnOriginIntoAListOfItsOwn) {
  Serve("http://a.test/u1/album/7", "<h1>《第一》 部</h1>");
  Serve("http://a.test/u1/album/7?page=1",
        "<a class=\"title\" href=\"/u1/sound/1\"><a class=\"title\" href=\"/u1/sound/2\">");
  Serve("http://b.test/u1/album/8?page=1", "<a class=\"title\" href=\"/u1/sound/3\">");
  dialogue.CollectTracksAt(At("http://a.test", "7"));
  EXPECT_EQ(TrackIds.Elements(), (std::vector<Text>{"1", "2"}));
  dialogue.CollectTracksAt(At("http://b.test", "8"));
  EXPECT_EQ(TrackIds.Elements(), (std::vector<Text>{"3"}));
  EXPECT_EQ(requested, (std::vector<std::string>{
                           "http://a.test/u1/album/7", "http://a.test/u1/album/7?page=1",
                           "http://b.test/u1/album/8", "http://b.test/u1/album/8?page=1"}));
  // Nothing was listed or searched for.
  EXPECT_TRUE(heard.listed.empty());
  ASSERT_EQ(heard.chosen.size(), 2u);
  EXPECT_EQ(heard.chosen[0].index, 0);
  EXPECT_EQ(ToUtf8(heard.chosen[0].name), "第一部");
  EXPECT_EQ(heard.chosen[0].address, "http://a.test/u1/album/7?page=2");
  EXPECT_EQ(heard.chosen[0].trackCount, 2);
  EXPECT_EQ(heard.chosen[1].name, "");
  EXPECT_EQ(heard.chosen[1].trackCount, 1);
}

}  // namespace
}  // namespace quellora
