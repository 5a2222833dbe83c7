// The progress display on a real terminal: the built program runs against the demo service in a
// tmux pane of fixed width, started detached on a private socket (no terminal of the test's own
// is needed). While it runs the pane shows the progress lines, none wider than the pane; once it
// ends the pane holds exactly the transcript.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "present/text_columns.h"
#include "support/demo_service.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kPaneColumns = 44;
constexpr int kPaneRows = 20;
// A guard against a hung run, not a speed goal.
constexpr int kSafetyLimitPolls = 2400;

// Single-quoted for sh.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct ShellResult {
  int status = -1;
  std::string out;
};

ShellResult Shell(const std::string& command) {
  ShellResult result;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    result.out.append(buffer, n);
  }
  result.status = ::pclose(pipe);
  return result;
}

std::vector<std::string> SplitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size()) {
    lines.push_back(text.substr(start, at - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  // Trailing blanks and empty lines at the end are not told apart on a screen.
  for (std::string& line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// A tmux server of its own, on a socket in a scratch folder; killed when the test ends.
class Tmux {
 public:
  explicit Tmux(const fs::path& folder) : socket_((folder / "tmux.sock").string()) {}
  ~Tmux() { Run("kill-server"); }
  // tmux in UTF-8 (-u), without any user's configuration.
  ShellResult Run(const std::string& arguments) const {
    return Shell("LC_ALL=C.UTF-8 tmux -u -f /dev/null -S " + Quoted(socket_) + " " + arguments);
  }

 private:
  std::string socket_;
};

TEST(ProgressInTmux, DrawsBelowTheTranscriptAndLeavesExactlyIt) {
  if (Shell("command -v tmux").status != 0) GTEST_SKIP() << "tmux is not installed";
  // Slow audio, so the run lasts long enough to be seen: 96 KiB per track at 48 KiB/s.
  DemoService demo({"--audio-bytes", "98304", "--rate", "48"});
  ASSERT_TRUE(demo.Started());
  ScratchFolder scratch;
  const fs::path out = scratch.path() / "out";
  fs::create_directories(out);
  // Tracks 1 to 5 of the first album for "三国": their titles are wide characters, and one
  // ("第03回 吕布/貂蝉: 连环计") is too wide for its line in this pane.
  const std::vector<std::string> arguments = {
      "--origin", demo.Origin(), "--output-dir", out.string(), "--album", "三国",
      "--index",  "1",           "--all",        "--tracks",   "1-5"};
  std::string command = "exec " + Quoted(BinDir() + "/quellora-dl");
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  const fs::path exitFile = scratch.path() / "exit-code";
  // The pane stays after the program ends (sleep), so its screen can be read.
  const std::string script = "export LANG=C.UTF-8\n(" + command + ")\necho $? > " +
                             Quoted(exitFile.string()) + "\nexec sleep 600\n";
  WriteWholeFile(scratch.path() / "run.sh", script);

  Tmux tmux(scratch.path());
  const ShellResult started = tmux.Run("new-session -d -s run -x " + std::to_string(kPaneColumns) +
                                       " -y " + std::to_string(kPaneRows) + " " +
                                       Quoted("sh " + (scratch.path() / "run.sh").string()));
  ASSERT_EQ(started.status, 0) << started.out;

  bool sawProgress = false;
  int polls = 0;
  for (; !fs::exists(exitFile) && polls < kSafetyLimitPolls; ++polls) {
    // Wrapped rows joined (-J): a progress line that wrapped would come back longer than a row.
    const ShellResult screen = tmux.Run("capture-pane -p -J -t run");
    for (const std::string& line : SplitLines(screen.out, "\n")) {
      const bool progressLine =
          line.find(" of 5 done") != std::string::npos || line.rfind("  ", 0) == 0;
      if (!progressLine) continue;
      sawProgress = true;
      EXPECT_LT(TextColumns(line), kPaneColumns) << line;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(fs::exists(exitFile)) << "the run did not end";
  EXPECT_EQ(ReadWholeFile(exitFile), "0\n");
  EXPECT_TRUE(sawProgress) << "no progress line was ever on the screen";

  // The pane, scrolled-off lines included, is the transcript of the same run without progress.
  const ShellResult pane = tmux.Run("capture-pane -p -J -S - -t run");
  ASSERT_EQ(pane.status, 0) << pane.out;
  for (const std::string& row : SplitLines(tmux.Run("capture-pane -p -S - -t run").out, "\n")) {
    EXPECT_LE(TextColumns(row), kPaneColumns) << row;
  }
  ScratchFolder plainOut;
  std::vector<std::string> plainArguments = arguments;
  plainArguments[3] = plainOut.path().string();
  plainArguments.push_back("--progress");
  plainArguments.push_back("never");
  const ProgramResult plain = RunQuelloraDl(plainArguments, "");
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(SplitLines(pane.out, "\n"), SplitLines(plain.out, "\r\n"));
}

}  // namespace
}  // namespace quellora::testing
