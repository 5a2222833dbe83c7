// The process-wide connection cache behind http/connection_share.h, as libcurl sees it.
#pragma once

#include <curl/curl.h>

namespace quellora {

/// The process-wide share of libcurl's connection cache (thread-safe: its lock callbacks use one
/// mutex per kind of shared data); nullptr when libcurl could not make it (then every call
/// connects anew). Its connections are kept up to KeptConnections() (http/connection_share.h).
CURLSH* SharedConnectionCache();

}  // namespace quellora
