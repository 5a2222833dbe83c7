/*
 * Loads a Netscape-format cookie file into a libcurl share that transfers can attach to, and lists
 * its cookies back. Load checks that the file is readable and holds at least one cookie line. It
 * then has a temporary easy handle read the file into the jar's share. Lines reads the share's
 * cookies back through another temporary handle. The share also carries connections.
 */
#include "http/cookie_jar.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "cookie_store.h"
#include "curl_handle.h"
#include "curl_share.h"
#include "runtime/path_text.h"

namespace quellora {

struct CookieJar::Store {
  CurlShare share{CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_CONNECT};
};

namespace {

// Whether line (without its end) is a cookie line of the Netscape format.
bool IsCookieLine(std::string_view line) {
  constexpr std::string_view kHttpOnly = "#HttpOnly_";
  // A "#HttpOnly_" prefix marks a cookie line, not a comment; any other line starting with # is a
  // comment.
  if (line.starts_with(kHttpOnly)) {
    line.remove_prefix(kHttpOnly.size());
  } else if (line.starts_with('#')) {
    return false;
  }
  std::size_t fields = 1;
  for (const char c : line) fields += c == '\t' ? 1 : 0;
  // Fields are separated by tabs, so "a\tb\tc\td\te\tf\tg" has 7. A leading tab means an empty
  // first field, and that line is refused.
  return (fields == 7 || fields == 6) && !line.starts_with('\t');
}

// The file's bytes; false, with error set, when it cannot be read.
bool ReadFile(const std::filesystem::path& file, std::string& bytes, std::string& error) {
  std::error_code code;
  // A folder gets its own message before any stream is opened.
  if (std::filesystem::is_directory(file, code)) {
    error = "cannot read the cookie file \"" + PathToUtf8(file) + "\": it is a folder";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reaching the end of the file is not a read failure; any other failure reports errno's text.
  if (!in && !in.eof()) {
    error = "cannot read the cookie file \"" + PathToUtf8(file) + "\": " + std::strerror(errno);
    return false;
  }
  return true;
}

template <typename Value>
bool Set(CURL* easy, CURLoption option, Value value) {
  return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

}  // namespace

bool HoldsCookieLine(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Lines may end in CRLF, so the \r is dropped before the fields are counted.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (IsCookieLine(line)) return true;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

std::shared_ptr<CookieJar> CookieJar::Load(const std::filesystem::path& file, std::string& error) {
  std::string bytes;
  if (!ReadFile(file, bytes, error)) return nullptr;
  if (!HoldsCookieLine(bytes)) {
    error = "the cookie file \"" + PathToUtf8(file) +
            "\" holds no cookie line (Netscape format: 7 fields separated by tabs)";
    return nullptr;
  }
  std::shared_ptr<CookieJar> jar(new CookieJar(std::make_unique<Store>()));
  CURLSH* share = jar->store_->share.get();
  CurlEasy loader;
  // libcurl reads the file into the share's store ("RELOAD" reads the files named so far); the
  // loader names no cookie jar, so nothing is ever written.
  const std::string name = PathToUtf8(file);
  if (share == nullptr || !loader || !Set(loader.get(), CURLOPT_SHARE, share) ||
      !Set(loader.get(), CURLOPT_COOKIEFILE, name.c_str()) ||
      !Set(loader.get(), CURLOPT_COOKIELIST, "RELOAD")) {
    error = "cannot read the cookie file \"" + name + "\": the cookie engine is not available";
    return nullptr;
  }
  // The loader is detached; the cookies stay in the share the jar owns.
  Set(loader.get(), CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));
  return jar;
}

CookieJar::CookieJar(std::unique_ptr<Store> store) : store_(std::move(store)) {}

CookieJar::~CookieJar() = default;

std::vector<std::string> CookieJar::Lines() const {
  std::vector<std::string> lines;
  CurlEasy reader;
  if (!reader || !Set(reader.get(), CURLOPT_SHARE, store_->share.get())) return lines;
  curl_slist* list = nullptr;
  // CURLINFO_COOKIELIST yields every cookie in the share as a Netscape-format line; if the query
  // fails, the vector stays empty.
  if (curl_easy_getinfo(reader.get(), CURLINFO_COOKIELIST, &list) == CURLE_OK) {
    for (const curl_slist* item = list; item != nullptr; item = item->next) {
      lines.emplace_back(item->data);
    }
  }
  // curl_slist_free_all accepts nullptr, so this runs whether or not the query worked.
  curl_slist_free_all(list);
  Set(reader.get(), CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));
  return lines;
}

CURLSH* CookieJarAccess::Share(const CookieJar& jar) {
  return jar.store_->share.get();
}

}  // namespace quellora
