/*
 * Checks that an address is printable ASCII and an absolute http or https address whose path is
 * /u<digits>/album/<digits>, with an optional trailing slash, and whose query, if any, is
 * page=<digits>. It then splits the address into origin, link and owner; any other text gets a
 * reason instead of an album.
 */
#include "engine/album_address.h"

#include "http/address.h"
#include "script/regex_object.h"

namespace quellora {
namespace {

ParsedAlbumAddress Refused(std::string error) {
  return {std::nullopt, std::move(error)};
}

// Whether every byte is printable ASCII other than the blank.
bool IsPrintableAscii(std::string_view text) {
  for (const char c : text) {
    // Stops at the blank and every control character, and at bytes above '~'; a byte above 127 is
    // negative when char is signed, so the first test catches it.
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

// The port written after the host, unless it is the scheme's own.
std::string PortSuffix(const HttpAddress& parsed) {
  const bool schemeOwn = (parsed.scheme == "http" && parsed.port == "80") ||
                         (parsed.scheme == "https" && parsed.port == "443");
  return schemeOwn || parsed.port.empty() ? std::string() : ":" + parsed.port;
}

}  // namespace

ParsedAlbumAddress ParseAlbumAddress(std::string_view address) {
  if (!IsPrintableAscii(address)) {
    return Refused("it holds a blank, a control character or a byte outside ASCII");
  }
  const std::optional<HttpAddress> parsed = ParseHttpAddress(address, {.pathAsIs = true});
  if (!parsed) return Refused("it is not an absolute http:// or https:// address");
  RegexObject path;
  path.Search("^/(u[0-9]+)/album/[0-9]+/?$", parsed->path, true, false, false);
  if (path.MatchCount() != 1) return Refused("its path is not /u<digits>/album/<digits>");
  if (parsed->query) {
    RegexObject query;
    query.Search("^page=[0-9]+$", *parsed->query, true, false, false);
    if (query.MatchCount() != 1) return Refused("its query is not page=<digits>");
  }
  AlbumAddress album;
  album.address = std::string(address);
  album.origin = parsed->scheme + "://" + parsed->host + PortSuffix(*parsed);
  album.link = parsed->path;
  // The matched path is never empty, so back() is valid; "/u12/album/34/" becomes "/u12/album/34".
  if (album.link.back() == '/') album.link.pop_back();
  // The path pattern's one group, u[0-9]+, so "/u12/album/34" gives "u12".
  album.owner = path.SubMatchText(1, 1);
  return {std::move(album), {}};
}

}  // namespace quellora
