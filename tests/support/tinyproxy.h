// A real HTTP proxy for tests: tinyproxy started on a loopback port with its own configuration
// and log in a scratch folder, stopped with the object.
#pragma once

#include <string>

#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace quellora::testing {

/// Where the tests expect tinyproxy (Debian's package).
inline constexpr const char* kTinyproxyPath = "/usr/bin/tinyproxy";

/// Whether tinyproxy is installed; a test without it is skipped.
bool TinyproxyInstalled();

/// tinyproxy in the foreground, listening on 127.0.0.1. tinyproxy 1.11 can catch SIGTERM and
/// still sit in its accept loop (the signal lands between its check of the quit flag and its
/// wait for a connection), so the process is killed when it has not ended within a short grace
/// period.
class Tinyproxy {
 public:
  /// extraConfig: further configuration lines, each ending in "\n".
  explicit Tinyproxy(const std::string& extraConfig = "");
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;

  /// Whether the process runs and accepts connections.
  bool Running();
  /// "127.0.0.1:<port>".
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  /// "http://127.0.0.1:<port>".
  std::string Url() const { return "http://" + Address(); }
  /// Waits briefly for the log to mention text; returns whether it does.
  bool LogMentions(const std::string& text) const;
  /// The log so far.
  std::string Log() const;

 private:
  void Start(const std::string& extraConfig);

  ScratchFolder folder_;
  int port_ = -1;
  std::string log_;
  ChildProcess process_;  // stopped first: the folder outlives the process
};

}  // namespace quellora::testing
