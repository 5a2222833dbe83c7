/*
 * A loopback listening socket on a port chosen by the system feeds one serving thread. That thread
 * accepts connections one at a time and reads each one as a run of requests, framed by the blank
 * line and Content-Length. Each request is recorded under mutex_ before the handler runs; then the
 * reply's bytes, hold, pieces, stall and close are acted on in that order. The destructor sets
 * stopping_ under the mutex and notifies stopped_, which every poll or wait in the thread notices.
 */
#include "support/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace quellora::testing {
namespace {

constexpr int kPollMs = 20;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string NameOf(const std::string& line) {
  const std::size_t colon = line.find(':');
  return colon == std::string::npos ? std::string() : Lower(line.substr(0, colon));
}

// Parses the head (request line and header lines) into request.
void ReadHead(const std::string& head, RawRequest& request) {
  request.head = head;
  std::size_t start = 0;
  bool first = true;
  while (start < head.size()) {
    std::size_t end = head.find("\r\n", start);
    if (end == std::string::npos) end = head.size();
    const std::string line = head.substr(start, end - start);
    // Skips the \r\n; a last line without one moves start past head.size(), which ends the loop.
    start = end + 2;
    if (first) {
      first = false;
      // With no space, method takes the whole line and target stays empty; with one space, target
      // runs to the line's end, e.g. "GET /a" gives "/a".
      const std::size_t space = line.find(' ');
      const std::size_t second = line.find(' ', space + 1);
      request.method = line.substr(0, space);
      if (space != std::string::npos) request.target = line.substr(space + 1, second - space - 1);
      continue;
    }
    request.headerLines.push_back(line);
  }
}

}  // namespace

std::string RawRequest::Header(const std::string& name) const {
  const std::string wanted = Lower(name);
  for (const std::string& line : headerLines) {
    if (NameOf(line) != wanted) continue;
    std::string value = line.substr(line.find(':') + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    return value;
  }
  return {};
}

int RawRequest::HeaderCount(const std::string& name) const {
  const std::string wanted = Lower(name);
  return static_cast<int>(
      std::count_if(headerLines.begin(), headerLines.end(),
                    [&](const std::string& line) { return NameOf(line) == wanted; }));
}

RawHttpServer::RawHttpServer(Handler handler) : handler_(std::move(handler)) {
  // Close-on-exec: a child a test starts must not hold the server's sockets open.
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below reads back which one it chose.
  address.sin_port = 0;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listenFd_, 16) != 0) {
    close(listenFd_);
    throw std::runtime_error("bind/listen failed");
  }
  socklen_t length = sizeof address;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  // Joins before closing listenFd_, because Serve keeps polling and accepting on it until it sees
  // stopping_.
  thread_.join();
  close(listenFd_);
}

std::string RawHttpServer::Origin() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<RawRequest> RawHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::string RawHttpServer::Answer(const std::string& statusLine,
                                  const std::vector<std::string>& headers,
                                  const std::string& body) {
  std::string answer = "HTTP/1.1 " + statusLine + "\r\n";
  for (const std::string& header : headers) answer += header + "\r\n";
  answer += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  answer += body;
  return answer;
}

bool RawHttpServer::Stopping() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

bool RawHttpServer::WaitUnlessStopping(std::chrono::milliseconds pause) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate makes a stop during the pause end the wait early, and the call returns true
  // then.
  return stopped_.wait_for(lock, pause, [this] { return stopping_; });
}

bool RawHttpServer::SendAll(int fd, const std::string& bytes) const {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // A client that stops reading must not keep the server from stopping.
    if (Stopping()) return false;
    pollfd writable{fd, POLLOUT, 0};
    const int polled = poll(&writable, 1, kPollMs);
    // A poll failure other than an interrupt gives up; a timeout or EINTR loops back to check
    // Stopping again.
    if (polled < 0 && errno != EINTR) return false;
    if (polled <= 0) continue;
    // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE in the test process; MSG_DONTWAIT
    // keeps a full buffer from blocking past the stop check.
    const ssize_t n =
        send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void RawHttpServer::Serve() {
  int connections = 0;
  while (!Stopping()) {
    pollfd waiting{listenFd_, POLLIN, 0};
    if (poll(&waiting, 1, kPollMs) <= 0) continue;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Connections are served one after another on this thread, so a second client waits in the
    // listen backlog until the first connection ends.
    ServeConnection(fd, ++connections);
    close(fd);
  }
}

void RawHttpServer::ServeConnection(int fd, int connection) {
  std::string buffer;
  char chunk[65536];
  for (;;) {
    // Read one request: the head, then Content-Length bytes of body.
    std::size_t headEnd = std::string::npos;
    RawRequest request;
    std::size_t bodyLength = 0;
    for (;;) {
      if (headEnd == std::string::npos) {
        headEnd = buffer.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
          ReadHead(buffer.substr(0, headEnd + 2), request);
          const std::string length = request.Header("Content-Length");
          // A missing or non-numeric Content-Length counts as no body.
          bodyLength = length.empty() ? 0 : std::strtoul(length.c_str(), nullptr, 10);
        }
      }
      // With the blank line found at offset 40 and Content-Length 5, the request is complete once
      // 49 bytes are buffered.
      if (headEnd != std::string::npos && buffer.size() >= headEnd + 4 + bodyLength) break;
      if (Stopping()) return;
      pollfd waiting{fd, POLLIN, 0};
      if (poll(&waiting, 1, kPollMs) <= 0) continue;
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      // End of stream or a read error drops the connection, along with any partial request already
      // buffered.
      if (n <= 0) return;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    request.body = buffer.substr(headEnd + 4, bodyLength);
    request.connection = connection;
    // Leftover bytes stay buffered, so a pipelined next request is parsed on the next pass without
    // another read.
    buffer.erase(0, headEnd + 4 + bodyLength);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before the handler runs, so the request shows in Requests even if its reply never
      // completes.
      requests_.push_back(request);
    }
    const RawReply reply = handler_(request);
    if (!SendAll(fd, reply.bytes)) return;
    if (reply.hold.valid()) {
      while (reply.hold.wait_for(std::chrono::milliseconds(kPollMs)) != std::future_status::ready) {
        if (Stopping()) return;
      }
    }
    for (const std::string& piece : reply.pieces) {
      // Each piece waits for pause first; a stop during that wait, or a failed send, ends the
      // connection.
      if (WaitUnlessStopping(reply.pause) || !SendAll(fd, piece)) return;
    }
    if (reply.stall) {
      std::unique_lock<std::mutex> lock(mutex_);
      // Holds the connection without reading until the destructor notifies.
      stopped_.wait(lock, [this] { return stopping_; });
      return;
    }
    if (reply.close) return;
  }
}

}  // namespace quellora::testing
