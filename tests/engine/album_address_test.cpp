/*
 * Checks ParseAlbumAddress against a table of given addresses. Each row either expects an album or
 * expects a refusal whose error holds a known fragment. A row with a null origin is a refusal: the
 * test checks that no album came back and that the error contains the row's fragment. Any other
 * row must yield an album whose address, origin, link and owner match the row, with an empty
 * error. The Accepted and Refused instantiations share the one test body.
 */
#include "engine/album_address.h"

#include <gtest/gtest.h>

#include <string>

namespace quellora {
namespace {

// One table row; all fields are plain C strings so rows can be written as brace lists.
struct AddressCase {
  // The text handed to the parser; an accepted album must report it back unchanged as its address.
  const char* given;
  // Accepted: the origin, link and owner; nullptr origin: refused, with error holding `why`.
  const char* origin;
  const char* link;
  const char* owner;
  // A fragment the refusal's error must contain; accepted rows leave it empty and the test never
  // reads it there.
  const char* why;
};

// Parameterised over AddressCase only; the fixture holds no state of its own.
class AlbumAddressTable : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AlbumAddressTable, AcceptsOnlyAlbumPages) {
  const AddressCase& c = GetParam();
  const ParsedAlbumAddress parsed = ParseAlbumAddress(c.given);
  if (c.origin == nullptr) {
    // GoogleTest builds the streamed message only when the expectation fails, that is when an
    // album came back, so the dereference always reads a present value.
    EXPECT_FALSE(parsed.album.has_value()) << c.given << " -> " << parsed.album->link;
    // Matched as a substring, so the rest of the error's wording may change without breaking the
    // row.
    EXPECT_NE(parsed.error.find(c.why), std::string::npos) << c.given << ": " << parsed.error;
    return;
  }
  ASSERT_TRUE(parsed.album.has_value()) << c.given << ": " << parsed.error;
  // The address is kept exactly as given, even when the link drops a trailing slash, a page query
  // or a fragment. For example, "…/u1/album/7/?page=12#top" keeps that whole text while the link
  // is "/u1/album/7".
  EXPECT_EQ(parsed.album->address, c.given);
  EXPECT_EQ(parsed.album->origin, c.origin) << c.given;
  EXPECT_EQ(parsed.album->link, c.link) << c.given;
  EXPECT_EQ(parsed.album->owner, c.owner) << c.given;
  EXPECT_TRUE(parsed.error.empty()) << c.given;
}

// The four fragments group refusals by the check that rejects them: the path, the query, the
// absolute-address form, or the bytes allowed.
constexpr const char* kPath = "its path";
constexpr const char* kQuery = "its query";
constexpr const char* kNoAddress = "not an absolute";
constexpr const char* kBytes = "outside ASCII";

// The origin lowercases the scheme but keeps the host's case, keeps IPv6 brackets, and drops port
// 80 for http and 443 for https while keeping others such as 8443. The owner is the first path
// segment.
INSTANTIATE_TEST_SUITE_P(
    Accepted, AlbumAddressTable,
    ::testing::Values(
        AddressCase{"http://127.0.0.1:8730/u1001/album/7", "http://127.0.0.1:8730",
                    "/u1001/album/7", "u1001", ""},
        // A trailing slash, a page of the track list and a fragment all name the same album.
        AddressCase{"http://127.0.0.1:8730/u1/album/7/", "http://127.0.0.1:8730", "/u1/album/7",
                    "u1", ""},
        AddressCase{"http://127.0.0.1:8730/u1/album/7?page=3", "http://127.0.0.1:8730",
                    "/u1/album/7", "u1", ""},
        AddressCase{"http://127.0.0.1:8730/u1/album/7/?page=12#top", "http://127.0.0.1:8730",
                    "/u1/album/7", "u1", ""},
        // The scheme's own port is not written; another one is.
        AddressCase{"https://audio.example/u22/album/0042", "https://audio.example",
                    "/u22/album/0042", "u22", ""},
        AddressCase{"http://audio.example:80/u2/album/9", "http://audio.example", "/u2/album/9",
                    "u2", ""},
        AddressCase{"https://audio.example:443/u2/album/9", "https://audio.example", "/u2/album/9",
                    "u2", ""},
        AddressCase{"https://audio.example:8443/u2/album/9", "https://audio.example:8443",
                    "/u2/album/9", "u2", ""},
        AddressCase{"HTTP://Audio.Example/u2/album/9", "http://Audio.Example", "/u2/album/9", "u2",
                    ""},
        AddressCase{"http://[::1]:8730/u2/album/9", "http://[::1]:8730", "/u2/album/9", "u2", ""}));

// Refusals also cover a bare "u" or a non-digit owner, a capitalised segment, extra or doubled
// slashes, a percent-encoded id, dot segments, and any query beyond one non-negative "page"
// number. The non-ASCII "三国" is expected to report the bytes fragment, not the not-an-address one,
// while the empty string reports not-an-address.
INSTANTIATE_TEST_SUITE_P(
    Refused, AlbumAddressTable,
    ::testing::Values(
        // Other pages of the service.
        AddressCase{"http://127.0.0.1:8730/u1/sound/101", nullptr, nullptr, nullptr, kPath},
        AddressCase{"http://127.0.0.1:8730/search/x", nullptr, nullptr, nullptr, kPath},
        AddressCase{"http://127.0.0.1:8730/u1", nullptr, nullptr, nullptr, kPath},
        AddressCase{"http://127.0.0.1:8730/", nullptr, nullptr, nullptr, kPath},
        AddressCase{"http://127.0.0.1:8730", nullptr, nullptr, nullptr, kPath},
        AddressCase{"http://127.0.0.1:8730/tracks/101.json", nullptr, nullptr, nullptr, kPath},
        // Near misses of the album path.
        AddressCase{"http://h.test/u1/album/", nullptr, nullptr, nullptr, kPath},
        AddressCase{"http://h.test/u/album/7", nullptr, nullptr, nullptr, kPath},
        AddressCase{"http://h.test/ux/album/7", nullptr, nullptr, nullptr, kPath},
        AddressCase{"http://h.test/U1/album/7", nullptr, nullptr, nullptr, kPath},
        AddressCase{"http://h.test/u1/Album/7", nullptr, nullptr, nullptr, kPath},
        AddressCase{"http://h.test/u1/album/7x", nullptr, nullptr, nullptr, kPath},
        AddressCase{"http://h.test/u1/album/7//", nullptr, nullptr, nullptr, kPath},
        AddressCase{"http://h.test//u1/album/7", nullptr, nullptr, nullptr, kPath},
        AddressCase{"http://h.test/u1/album/7/8", nullptr, nullptr, nullptr, kPath},
        AddressCase{"http://h.test/prefix/u1/album/7", nullptr, nullptr, nullptr, kPath},
        AddressCase{"http://h.test/u1/album/%37", nullptr, nullptr, nullptr, kPath},
        // Dot segments are not resolved into an album page.
        AddressCase{"http://h.test/x/../u1/album/7", nullptr, nullptr, nullptr, kPath},
        AddressCase{"http://h.test/u1/album/7/.", nullptr, nullptr, nullptr, kPath},
        // A query other than one page number.
        AddressCase{"http://h.test/u1/album/7?page=", nullptr, nullptr, nullptr, kQuery},
        AddressCase{"http://h.test/u1/album/7?page=x", nullptr, nullptr, nullptr, kQuery},
        AddressCase{"http://h.test/u1/album/7?page=-1", nullptr, nullptr, nullptr, kQuery},
        AddressCase{"http://h.test/u1/album/7?page=2&sort=asc", nullptr, nullptr, nullptr, kQuery},
        AddressCase{"http://h.test/u1/album/7?Page=2", nullptr, nullptr, nullptr, kQuery},
        AddressCase{"http://h.test/u1/album/7?from=share", nullptr, nullptr, nullptr, kQuery},
        // Not an absolute http or https address.
        AddressCase{"/u1/album/7", nullptr, nullptr, nullptr, kNoAddress},
        AddressCase{"h.test/u1/album/7", nullptr, nullptr, nullptr, kNoAddress},
        AddressCase{"ftp://h.test/u1/album/7", nullptr, nullptr, nullptr, kNoAddress},
        AddressCase{"file:///u1/album/7", nullptr, nullptr, nullptr, kNoAddress},
        // The parser reads the segment after "///" as the host, which leaves no album path.
        AddressCase{"http:///u1/album/7", nullptr, nullptr, nullptr, kPath},
        AddressCase{"三国", nullptr, nullptr, nullptr, kBytes},
        AddressCase{"", nullptr, nullptr, nullptr, kNoAddress},
        // Blanks, controls and bytes outside ASCII, which a copied address never holds.
        AddressCase{"http://h.test/u1/album/7 ", nullptr, nullptr, nullptr, kBytes},
        AddressCase{"http://h.test/u1/album/7\n", nullptr, nullptr, nullptr, kBytes},
        AddressCase{"http://h\xC3\xA9.test/u1/album/7", nullptr, nullptr, nullptr, kBytes}));

}  // namespace
}  // namespace quellora
