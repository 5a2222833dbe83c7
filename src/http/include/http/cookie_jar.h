// The cookies of a run (--cookies): a cookie file in the Netscape format (what browser export
// extensions write and curl -b reads), read once by libcurl's cookie engine into one store that
// every transfer of the run shares, pages, descriptions and audio alike (TransferPolicy::cookies).
//
// libcurl decides which cookies go with a request (host, path, the secure flag, expiry) and keeps
// the cookies that answers set, by the same rules, for the rest of the run. The file is never
// written, and nothing of the store outlives the object.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quellora {

/// Whether text holds at least one cookie line of the Netscape format: a line that is not a
/// comment ("#", but "#HttpOnly_" starts a cookie) and has 7 fields separated by tabs (6 when the
/// value is empty). A light check of what the file is; libcurl alone reads the cookies.
bool HoldsCookieLine(std::string_view text);

class CookieJar {
 public:
  /// Reads file into a new store; nullptr, with error set to a one-line reason, when the file
  /// cannot be read or holds no cookie line (HoldsCookieLine).
  static std::shared_ptr<CookieJar> Load(const std::filesystem::path& file, std::string& error);
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;
  /// No transfer may use the store any more.
  ~CookieJar();

  /// The cookies held now, one Netscape line each, as libcurl lists them.
  std::vector<std::string> Lines() const;

 private:
  struct Store;
  friend struct CookieJarAccess;
  explicit CookieJar(std::unique_ptr<Store> store);
  std::unique_ptr<Store> store_;
};

}  // namespace quellora
