/*
 * Runs a program in a child process with pipes for stdin, stdout and stderr, an environment merged
 * over the current one, and an optional working directory and output file in place of the stdout
 * pipe. The parent feeds stdin and drains both outputs in one poll loop. It kills the child at a
 * safety deadline, can send a chosen signal once stdout holds given text, and can stop reading
 * stdout early. It then reaps the child for its exit code and peak memory. Pipe owns each
 * descriptor pair and closes any end still open.
 */
#include "support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

extern char** environ;

namespace quellora::testing {
namespace {

// Owns the two ends of a pipe.
class Pipe {
 public:
  Pipe() {
    // O_CLOEXEC keeps pipe ends out of the executed program; dup2 onto 0 to 2 clears the flag for
    // the copies the child keeps. On failure both ends are -1, so ok() is false.
    if (pipe2(fds_.data(), O_CLOEXEC) != 0) fds_ = {-1, -1};
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  bool ok() const { return fds_[0] >= 0; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void CloseRead() { Close(fds_[0]); }
  void CloseWrite() { Close(fds_[1]); }

 private:
  // Resetting to -1 makes a second close a no-op, so explicit closes and the destructor can both
  // run.
  static void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  std::array<int, 2> fds_{-1, -1};
};

// Keyed by the text before '=', so an extra entry replaces an inherited one of the same name:
// "HOME=/x" overrides HOME. The map also sorts the result by name.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string text = *entry;
    entries[text.substr(0, text.find('='))] = text;
  }
  for (const auto& text : extra) entries[text.substr(0, text.find('='))] = text;
  std::vector<std::string> result;
  for (auto& [name, text] : entries) result.push_back(text);
  return result;
}

// The pointers point into texts, which must stay alive and unchanged until execve. The trailing
// null ends the array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

std::string BinDir() {
  const char* dir = std::getenv("QUELLORA_BIN_DIR");
  return dir == nullptr ? std::string() : std::string(dir);
}

ProgramResult RunProgram(const std::string& path, const ProgramOptions& options,
                         int safetyLimitSeconds) {
  ProgramResult result;
  Pipe in;
  Pipe out;
  Pipe err;
  if (!in.ok() || !out.ok() || !err.ok()) return result;

  // execve takes argv[0] as the file to run, as well as the program's own first argument.
  std::vector<std::string> argv_texts{path};
  argv_texts.insert(argv_texts.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> env_texts = MergedEnvironment(options.environment);
  std::vector<char*> argv = Pointers(argv_texts);
  std::vector<char*> envp = Pointers(env_texts);
  // Everything the child needs is prepared before fork, so the child only makes async-signal-safe
  // calls.
  const char* dir = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
  int outputFile = -1;
  if (!options.outputFile.empty()) {
    // With an output file, stdout goes there and the stdout pipe gets no writer besides the one
    // closed below, so it reports end of file at once.
    outputFile = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (outputFile < 0) return result;
  }

  const pid_t pid = fork();
  if (pid < 0) {
    if (outputFile >= 0) close(outputFile);
    return result;
  }
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec. This process ignores SIGPIPE (below),
    // which exec would hand on: the child gets the default action back.
    signal(SIGPIPE, SIG_DFL);
    if (dup2(in.read_end(), 0) < 0 || dup2(outputFile >= 0 ? outputFile : out.write_end(), 1) < 0 ||
        dup2(err.write_end(), 2) < 0) {
      // 127 marks any failure before exec, the same code as a program exiting with 127.
      _exit(127);
    }
    if (dir != nullptr && chdir(dir) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent drops its copies of the child's ends: stdout and stderr then reach end of file when
  // the child exits, and the child sees end of file on stdin once the write end closes.
  if (outputFile >= 0) close(outputFile);
  in.CloseRead();
  out.CloseWrite();
  err.CloseWrite();

  // Writing stdin and draining stdout and stderr together keeps either side from blocking.
  signal(SIGPIPE, SIG_IGN);
  std::size_t written = 0;
  // Non-blocking, so a write takes what the pipe can hold and never stalls the loop.
  fcntl(in.write_end(), F_SETFL, fcntl(in.write_end(), F_GETFL) | O_NONBLOCK);
  // With no input, stdin closes at once so the child sees end of file, unless it is to be kept
  // open.
  if (options.input.empty() && !options.keepInputOpen) in.CloseWrite();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(safetyLimitSeconds);
  bool killed = false;
  std::optional<std::chrono::steady_clock::time_point> signalAt;
  while (out.read_end() >= 0 || err.read_end() >= 0) {
    std::array<pollfd, 3> fds{};
    fds[0] = {out.read_end(), POLLIN, 0};
    fds[1] = {err.read_end(), POLLIN, 0};
    // Nothing left to write: stdin is closed, or kept open without being polled.
    fds[2] = {written < options.input.size() ? in.write_end() : -1, POLLOUT, 0};
    // The 200 ms timeout lets the deadline and signal checks run even while the child is silent.
    const int ready = poll(fds.data(), fds.size(), 200);
    if (ready < 0 && errno != EINTR) break;
    // The kill happens once; the loop goes on until both pipes close, so output written before the
    // kill is kept.
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      killed = true;
    }
    // Once stdout holds signalWhenOutputHas and signalWhen agrees, the signal is set for
    // signalDelayMs later. It is sent in a later round and only once.
    if (options.signal != 0 && !result.signalSent) {
      const auto now = std::chrono::steady_clock::now();
      if (!signalAt && result.out.find(options.signalWhenOutputHas) != std::string::npos &&
          (!options.signalWhen || options.signalWhen())) {
        signalAt = now + std::chrono::milliseconds(options.signalDelayMs);
      }
      if (signalAt && now >= *signalAt) {
        kill(pid, options.signal);
        result.signalSent = true;
      }
    }
    if (ready <= 0) continue;
    std::array<char, 65536> buffer;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR are read too, so the read returns 0 at end of file and the end is
      // closed.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        (i == 0 ? out : err).CloseRead();
      }
    }
    // The parent stops reading stdout; later writes by the child hit a closed pipe, and the child
    // has the default SIGPIPE action.
    if (!options.closeOutputWhenItHas.empty() && out.read_end() >= 0 &&
        result.out.find(options.closeOutputWhenItHas) != std::string::npos) {
      out.CloseRead();
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n =
          write(in.write_end(), options.input.data() + written, options.input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // Any error other than EINTR or EAGAIN closes stdin for good.
      if (n < 0 && errno != EINTR && errno != EAGAIN) in.CloseWrite();
      if (written == options.input.size() && !options.keepInputOpen) in.CloseWrite();
    }
  }
  // Closing stdin here, kept open or not, lets a child still reading it see end of file before the
  // wait.
  in.CloseWrite();
  int status = 0;
  rusage usage{};
  // The wait is retried on EINTR. On Linux, ru_maxrss is in kilobytes.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.peakRssKb = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  // Death by a signal is reported as 128 plus its number: SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
  return result;
}

}  // namespace quellora::testing
