// An album page address, as a person copies it from the browser's address bar, judged before
// any request: the scheme, host and port it names and the album's link below them.
//
// An album page address is an absolute http or https address whose path is
// "/u<digits>/album/<digits>", optionally with one trailing "/", and whose query, when it has
// one, is "page=<digits>" (the page of the track list it showed; the whole album is collected
// anyway). A fragment is ignored. The address is taken apart by the one address parser
// (http/address.h), with its path kept as written, so "." and ".." segments are refused rather
// than resolved. Only printable ASCII is accepted: a browser copies an address percent-encoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellora {

/// An album page address taken apart (ASCII throughout).
struct AlbumAddress {
  /// The address as given.
  std::string address;
  /// "scheme://host[:port]": the scheme in lower case, the host as written, the port only when
  /// it is not the scheme's own.
  std::string origin;
  /// The album's link below the origin, as a search page lists it: "/u1/album/7" (no trailing
  /// "/", no query).
  std::string link;
  /// The owner segment of the link: "u1".
  std::string owner;
};

/// What ParseAlbumAddress makes of an address: the album, or why it is none.
struct ParsedAlbumAddress {
  std::optional<AlbumAddress> album;
  /// Set when album is not: a short reason ("its path is not /u<digits>/album/<digits>").
  std::string error;
};

/// Judges address. Thread-safe.
ParsedAlbumAddress ParseAlbumAddress(std::string_view address);

}  // namespace quellora
