#include "http/address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quellora {
namespace {

struct HostCase {
  std::string address;
  std::string host;
};

class AddressHostTable : public ::testing::TestWithParam<HostCase> {};

TEST_P(AddressHostTable, GivesTheLowerCaseHost) {
  EXPECT_EQ(AddressHost(GetParam().address), GetParam().host) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressHostTable,
    ::testing::Values(HostCase{"http://media.example/a.mp3", "media.example"},
                      HostCase{"https://User:pw@Media.Example:8443/a.mp3?x=1#f", "media.example"},
                      HostCase{"http://127.0.0.1:8730/tracks/1.json", "127.0.0.1"},
                      HostCase{"http://[::1]:8080/", "[::1]"},
                      HostCase{"HTTP://MEDIA.EXAMPLE/a b/\xC8\xFD.mp3", "media.example"},
                      HostCase{"", ""}, HostCase{"media.example/a.mp3", ""},
                      HostCase{"ftp://media.example/a.mp3", ""}, HostCase{"http://", ""},
                      HostCase{std::string("http://a\0b/", 11), ""}));

struct ParseCase {
  std::string address;
  AddressReading reading;
  bool accepted;
  std::string host = {};
  std::string path = {};
  std::optional<std::string> query = std::nullopt;
  bool hasFragment = false;
  std::string withoutFragment = {};
};

class ParseHttpAddressTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseHttpAddressTable, TakesTheAddressApart) {
  const ParseCase& c = GetParam();
  const std::optional<HttpAddress> parsed = ParseHttpAddress(c.address, c.reading);
  ASSERT_EQ(parsed.has_value(), c.accepted) << c.address;
  if (!parsed) return;
  EXPECT_EQ(parsed->host, c.host);
  EXPECT_EQ(parsed->path, c.path);
  EXPECT_EQ(parsed->query, c.query);
  EXPECT_EQ(parsed->hasFragment, c.hasFragment);
  EXPECT_EQ(parsed->withoutFragment, c.withoutFragment);
}

const AddressReading kPlain{};
const AddressReading kEncoded{.encodeUnsafe = true};
const AddressReading kAsIs{.pathAsIs = true};

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseHttpAddressTable,
    ::testing::Values(ParseCase{"http://Host.Test:8730", kPlain, true, "Host.Test", "/",
                                std::nullopt, false, "http://Host.Test:8730/"},
                      ParseCase{"HTTPS://h.test/a/b?x=1#top", kPlain, true, "h.test", "/a/b", "x=1",
                                true, "https://h.test/a/b?x=1"},
                      ParseCase{"http://h.test/a/../b", kPlain, true, "h.test", "/b", std::nullopt,
                                false, "http://h.test/b"},
                      ParseCase{"http://h.test/a/../b", kAsIs, true, "h.test", "/a/../b",
                                std::nullopt, false, "http://h.test/a/../b"},
                      ParseCase{"http://h.test/a b", kPlain, false},
                      ParseCase{"http://h.test/a b", kEncoded, true, "h.test", "/a%20b",
                                std::nullopt, false, "http://h.test/a%20b"},
                      ParseCase{"h.test/a", kPlain, false},
                      ParseCase{"ftp://h.test/a", kPlain, false},
                      ParseCase{"http://", kPlain, false}, ParseCase{"", kPlain, false}));

TEST(AddressHostAndPort, NamesThePortOrTheSchemesOwn) {
  EXPECT_EQ(AddressHostAndPort("http://127.0.0.1:8730/search/x"), "127.0.0.1:8730");
  EXPECT_EQ(AddressHostAndPort("http://Media.Test/a"), "Media.Test:80");
  EXPECT_EQ(AddressHostAndPort("https://[::1]/a b"), "[::1]:443");
  EXPECT_EQ(AddressHostAndPort("ftp://h.test/a"), "");
  EXPECT_EQ(AddressHostAndPort(std::string("http://a\0b/", 11)), "");
}

TEST(IsProxyAddress, TakesWhatLibcurlTakesForAProxy) {
  for (const char* proxy :
       {"127.0.0.1:3128", "http://127.0.0.1:3128", "https://proxy.test",
        "socks5h://user:secret@proxy.test:1080", "http://[::1]:3128/", "proxy.test"}) {
    EXPECT_TRUE(IsProxyAddress(proxy)) << proxy;
  }
  for (const char* proxy : {"", "http://", "ftp://proxy.test:21", "http://proxy.test/path",
                            "http://proxy.test?x=1", "proxy.test 3128", "http://proxy.test#f"}) {
    EXPECT_FALSE(IsProxyAddress(proxy)) << proxy;
  }
  EXPECT_FALSE(IsProxyAddress(std::string("proxy\0.test", 11)));
}

TEST(HasHttpScheme, NeedsTheWholeSchemeInAnyCase) {
  EXPECT_TRUE(HasHttpScheme("http://a"));
  EXPECT_TRUE(HasHttpScheme("HTTPS://a"));
  EXPECT_FALSE(HasHttpScheme("http:/a"));
  EXPECT_FALSE(HasHttpScheme("ftp://a"));
  EXPECT_FALSE(HasHttpScheme(""));
}

}  // namespace
}  // namespace quellora
