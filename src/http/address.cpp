/*
 * Reads web and proxy addresses through libcurl's URL parser. ParseHttpAddress accepts only http
 * and https addresses with a host. It splits out the scheme, host, port, path and query, notes
 * whether a fragment was present, and keeps the whole address without it. AddressHost and
 * AddressHostAndPort build on it with unsafe bytes encoded. IsProxyAddress parses more loosely so
 * that proxy schemes pass, and HasHttpScheme looks at the prefix only.
 */
#include "http/address.h"

#include "curl_handle.h"
#include "runtime/ascii.h"

namespace quellora {
namespace {

std::optional<std::string> GetPart(const CurlUrl& url, CURLUPart part, unsigned int flags = 0) {
  CurlString value;
  // A part the address lacks, such as a missing query, fails here and gives std::nullopt.
  if (curl_url_get(url.get(), part, value.out(), flags) != CURLUE_OK || value.get() == nullptr) {
    return std::nullopt;
  }
  return std::string(value.get());
}

}  // namespace

std::optional<HttpAddress> ParseHttpAddress(std::string_view address, AddressReading reading) {
  CurlGlobalInit();
  CurlUrl url;
  if (!url) return std::nullopt;
  // Without a scheme libcurl would guess one; every address here must name it.
  unsigned int flags = 0;
  if (reading.encodeUnsafe) flags |= CURLU_URLENCODE;
  if (reading.pathAsIs) flags |= CURLU_PATH_AS_IS;
  const std::string text(address);
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK) {
    return std::nullopt;
  }
  HttpAddress parsed;
  std::optional<std::string> scheme = GetPart(url, CURLUPART_SCHEME);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
  parsed.scheme = std::move(*scheme);
  std::optional<std::string> host = GetPart(url, CURLUPART_HOST);
  if (!host || host->empty()) return std::nullopt;
  parsed.host = std::move(*host);
  parsed.port = GetPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or(std::string());
  parsed.query = GetPart(url, CURLUPART_QUERY);
  parsed.hasFragment = GetPart(url, CURLUPART_FRAGMENT).has_value();
  // The fragment is cleared before the whole address is read, so withoutFragment never carries it.
  curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
  std::optional<std::string> path = GetPart(url, CURLUPART_PATH);
  std::optional<std::string> whole = GetPart(url, CURLUPART_URL);
  if (!path || !whole) return std::nullopt;
  parsed.path = std::move(*path);
  parsed.withoutFragment = std::move(*whole);
  return parsed;
}

std::string AddressHost(std::string_view address) {
  // ParseHttpAddress hands libcurl a C string, which a NUL would cut short, so such an address
  // gives an empty key instead.
  if (address.find('\0') != std::string_view::npos) return {};
  // Encoding makes bytes libcurl would refuse (blanks, non-ASCII) in the path acceptable; the
  // host is read before any of that matters.
  const std::optional<HttpAddress> parsed = ParseHttpAddress(address, {.encodeUnsafe = true});
  if (!parsed) return {};
  std::string key = parsed->host;
  // Hosts are compared without regard to case, so "Host.Name" and "host.name" give one key.
  for (char& c : key) c = AsciiLower(c);
  return key;
}

std::string AddressHostAndPort(std::string_view address) {
  if (address.find('\0') != std::string_view::npos) return {};
  const std::optional<HttpAddress> parsed = ParseHttpAddress(address, {.encodeUnsafe = true});
  if (!parsed) return {};
  return parsed->port.empty() ? parsed->host : parsed->host + ":" + parsed->port;
}

bool IsProxyAddress(std::string_view proxy) {
  // Blanks, line ends and NUL are refused before parsing; the explicit length 5 keeps the NUL in
  // the set.
  if (proxy.empty() || proxy.find_first_of(std::string_view(" \t\r\n\0", 5)) != proxy.npos) {
    return false;
  }
  CurlGlobalInit();
  CurlUrl url;
  if (!url) return false;
  // libcurl takes a proxy without a scheme as an http one.
  const std::string text(proxy);
  // CURLU_NON_SUPPORT_SCHEME lets the socks schemes through the parser; the list below then limits
  // which schemes pass.
  const unsigned int flags = CURLU_DEFAULT_SCHEME | CURLU_NON_SUPPORT_SCHEME;
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK) {
    return false;
  }
  const std::optional<std::string> scheme = GetPart(url, CURLUPART_SCHEME);
  const std::optional<std::string> host = GetPart(url, CURLUPART_HOST);
  const std::optional<std::string> path = GetPart(url, CURLUPART_PATH);
  static constexpr std::string_view kSchemes[] = {"http",    "https",  "socks4",
                                                  "socks4a", "socks5", "socks5h"};
  bool known = false;
  for (const std::string_view name : kSchemes) known = known || (scheme && *scheme == name);
  return known && host && !host->empty() && (!path || *path == "/") &&
         !GetPart(url, CURLUPART_QUERY) && !GetPart(url, CURLUPART_FRAGMENT);
}

bool HasHttpScheme(std::string_view address) {
  return StartsWithIgnoringAsciiCase(address, "http://") ||
         StartsWithIgnoringAsciiCase(address, "https://");
}

}  // namespace quellora
