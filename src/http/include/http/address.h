// Reading an absolute http or https address: the one parser (libcurl's URL API) behind every
// place that takes an address apart (the command line's origin and proxy, the host gate's key,
// WebFetch's request target).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellora {

/// How ParseHttpAddress reads bytes a URL may not hold as they are.
struct AddressReading {
  /// Percent-encode blanks and bytes outside ASCII instead of refusing the address.
  bool encodeUnsafe = false;
  /// Keep "." and ".." path segments as written instead of resolving them.
  bool pathAsIs = false;
};

/// An absolute http or https address, taken apart.
struct HttpAddress {
  /// "http" or "https", in lower case.
  std::string scheme;
  /// The host as written (an IPv6 literal keeps its brackets), never empty.
  std::string host;
  /// The port in decimal, the scheme's own (80, 443) when the address names none.
  std::string port;
  /// The path; "/" when the address has none.
  std::string path;
  /// The query without its "?"; std::nullopt when there is none.
  std::optional<std::string> query;
  /// Whether the address has a fragment ("#...").
  bool hasFragment = false;
  /// The whole address as the parser puts it together, without its fragment.
  std::string withoutFragment;
};

/// Takes address apart; std::nullopt for anything the parser does not accept as an absolute
/// http or https address with a host (no scheme, another scheme, no host, bytes it refuses). The
/// text goes to the parser up to its first NUL byte. Thread-safe.
std::optional<HttpAddress> ParseHttpAddress(std::string_view address, AddressReading reading = {});

/// The host of an absolute http or https address, in ASCII lower case and without port or user
/// ("http://User@Media.Example:8080/a.mp3" gives "media.example"; an IPv6 literal keeps its
/// brackets), as the key under which requests to one server are held back (HostGate). Blanks
/// and non-ASCII bytes in the address are read as encoded. The empty text for anything else,
/// and for an address holding a NUL byte. Thread-safe.
std::string AddressHost(std::string_view address);

/// "host:port" of an absolute http or https address, the host as written and the port as
/// HttpAddress has it ("http://127.0.0.1:8730/x" gives "127.0.0.1:8730", "https://a.test/"
/// gives "a.test:443"): the server named in a message. The empty text for anything else.
std::string AddressHostAndPort(std::string_view address);

/// Whether proxy names a proxy as libcurl takes one (CURLOPT_PROXY): "host:port" or
/// "scheme://[user:password@]host[:port]" with the scheme http, https, socks4, socks4a, socks5
/// or socks5h, nothing after the host but a "/", no blank or control byte.
bool IsProxyAddress(std::string_view proxy);

/// Whether address starts with "http://" or "https://", in any case.
bool HasHttpScheme(std::string_view address);

}  // namespace quellora
