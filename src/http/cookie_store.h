// The libcurl side of a CookieJar (http/cookie_jar.h), for the transfer core.
#pragma once

#include <curl/curl.h>

#include "http/cookie_jar.h"

namespace quellora {

struct CookieJarAccess {
  /// The share that holds the jar's cookies; it also caches connections, so a transfer that
  /// uses it keeps its connections there. nullptr for none.
  static CURLSH* Share(const CookieJar& jar);
};

}  // namespace quellora
