// Tests of the HTTP layer run without the proxy variables of whoever runs them, so a request to
// 127.0.0.1 never goes through a proxy by accident.
#pragma once

#include <cstdlib>
#include <map>
#include <string>

namespace quellora::testing {

/// Unsets the proxy variables while it lives, then puts back what it found (and removes any a
/// test set meanwhile).
class WithoutProxyVariables {
 public:
  WithoutProxyVariables() {
    for (const char* name : kNames) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      unsetenv(name);
    }
  }
  ~WithoutProxyVariables() {
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  WithoutProxyVariables(const WithoutProxyVariables&) = delete;
  WithoutProxyVariables& operator=(const WithoutProxyVariables&) = delete;

 private:
  static constexpr const char* kNames[] = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",   "no_proxy",   "NO_PROXY"};
  std::map<std::string, std::string> saved_;
};

}  // namespace quellora::testing
