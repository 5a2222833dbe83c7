#include "request_target.h"

#include <cstddef>

#include "http/address.h"
#include "runtime/codepage.h"
#include "runtime/percent_encoding.h"

namespace quellora {

std::optional<PreparedAddress> PrepareAddress(std::string_view address) {
  const Text utf8 = ToUtf8(address);
  // The scheme ends at the first ":", which must begin "://": libcurl splits the address there
  // too, so the target encoded below is the one it sends.
  const std::size_t schemeEnd = utf8.find(':');
  if (schemeEnd == Text::npos || utf8.compare(schemeEnd, 3, "://") != 0) return std::nullopt;
  // The authority runs to the first "/", "?" or "#"; what follows is the target. Only the
  // target is encoded, so a host name keeps its own form.
  const std::size_t targetStart = utf8.find_first_of("/?#", schemeEnd + 3);
  if (targetStart == schemeEnd + 3 || schemeEnd + 3 == utf8.size()) return std::nullopt;  // no host
  const bool hasPath = targetStart != Text::npos && utf8[targetStart] == '/';
  Text wire = utf8.substr(0, targetStart);
  if (targetStart != Text::npos)
    // Every byte that is not printable ASCII is encoded; "%" stays, so an address that is
    // already encoded goes out unchanged.
    wire += PercentEncode(std::string_view(utf8).substr(targetStart), NonPrintableBytes());
  if (wire.find_first_of(" \t\r\n") != Text::npos) return std::nullopt;
  // Without a path the target is "/": a query or fragment after the authority is not sent.
  if (!hasPath) wire.resize(targetStart == Text::npos ? wire.size() : targetStart);

  const std::optional<HttpAddress> parsed = ParseHttpAddress(wire, {.pathAsIs = true});
  if (!parsed) return std::nullopt;
  PreparedAddress prepared;
  prepared.secure = parsed->scheme == "https";
  prepared.url = parsed->withoutFragment;
  prepared.target = parsed->path;
  if (parsed->query) {
    prepared.target += '?';
    prepared.target += *parsed->query;
  }
  return prepared;
}

}  // namespace quellora
