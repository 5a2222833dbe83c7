#include "support/tinyproxy.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "support/socket_servers.h"

extern char** environ;

namespace quellora::testing {
namespace {

// Whether something listens on the loopback port. A connect that the listener's full backlog
// leaves hanging gives up after a second.
bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const timeval limit{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

bool TinyproxyInstalled() {
  return access(kTinyproxyPath, X_OK) == 0;
}

Tinyproxy::Tinyproxy(const std::string& extraConfig)
    : log_((folder_.path() / "proxy.log").string()) {
  // The port is free when chosen but another process may take it before tinyproxy does;
  // tinyproxy then ends at once and a fresh port is tried.
  for (int attempt = 0; attempt < 3 && !Running(); ++attempt) {
    process_.Stop();
    Start(extraConfig);
  }
}

bool Tinyproxy::Running() {
  return process_.Running() && Accepts(port_);
}

bool Tinyproxy::LogMentions(const std::string& text) const {
  for (int i = 0; i < 40; ++i) {
    if (Log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string Tinyproxy::Log() const {
  return ReadWholeFile(log_);
}

// Starts tinyproxy on a port that is free now and waits until it listens, ends, or 5 s have
// passed.
void Tinyproxy::Start(const std::string& extraConfig) {
  port_ = ClosedPort();
  const std::filesystem::path config = folder_.path() / "proxy.conf";
  WriteWholeFile(config, "Port " + std::to_string(port_) +
                             "\nListen 127.0.0.1\nTimeout 30\nLogFile \"" + log_ +
                             "\"\nLogLevel Info\nMaxClients 10\nAllow 127.0.0.1\n" + extraConfig);
  char arg0[] = "tinyproxy";
  char arg1[] = "-d";
  char arg2[] = "-c";
  std::string arg3 = config.string();
  char* argv[] = {arg0, arg1, arg2, arg3.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, kTinyproxyPath, &actions, nullptr, argv, environ) == 0) {
    process_ = ChildProcess(pid, std::chrono::milliseconds(1000));
  }
  posix_spawn_file_actions_destroy(&actions);
  for (int i = 0; i < 100 && process_.Running() && !Accepts(port_); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace quellora::testing
