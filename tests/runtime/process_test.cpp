// The process frame: exit hooks and the start-up directory.
#include "runtime/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace quellora {
namespace {

// A function-local static that every hook appends to; each test clears it before use.
std::string& Calls() {
  static std::string calls;
  return calls;
}
void HookA() {
  Calls() += "a";
}
void HookB() {
  Calls() += "b";
}
void HookC() {
  Calls() += "c";
}

TEST(ExitHooks, RunInRegistrationOrderEachOnceAndOnlyOnce) {
  Calls().clear();
  AddExitHook(HookB);
  AddExitHook(HookA);
  AddExitHook(HookB);
  AddExitHook(HookC);
  RunExitHooks();
  // HookB was added twice but runs once, at its first position, which gives "bac". The second
  // RunExitHooks adds nothing.
  EXPECT_EQ(Calls(), "bac");
  RunExitHooks();
  EXPECT_EQ(Calls(), "bac");
}

TEST(ExitHooks, RunAtTheNormalEndOfAProcess) {
  // The threadsafe style re-runs the test binary in the child instead of only forking this
  // process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AddExitHook([] { std::fputs("first ", stderr); });
        AddExitHook([] { std::fputs("second", stderr); });
        RunExitHooks();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "first second");
}

// The order of precedence is signal, output, pages, track, events. A signal gives 128 plus its
// number: SIGINT (2) gives 130 and SIGTERM (15) gives 143, whatever other failures are set.
TEST(RunExitCode, TheStrongestFactWins) {
  EXPECT_EQ(RunExitCode({}), kExitOk);
  EXPECT_EQ(RunExitCode({.eventsFailed = true}), kExitEventsFailed);
  EXPECT_EQ(RunExitCode({.trackFailed = true, .eventsFailed = true}), kExitTrackFailed);
  EXPECT_EQ(RunExitCode({.pagesFailed = true, .trackFailed = true}), kExitPagesFailed);
  EXPECT_EQ(RunExitCode({.outputFailed = true, .pagesFailed = true}), kExitOutputFailed);
  EXPECT_EQ(RunExitCode({.outputFailed = true, .trackFailed = true, .eventsFailed = true}),
            kExitOutputFailed);
  EXPECT_EQ(RunExitCode({.signal = SIGINT, .outputFailed = true, .trackFailed = true}), 130);
  EXPECT_EQ(RunExitCode({.signal = SIGTERM, .eventsFailed = true}), 143);
}

TEST(FatalError, WritesTheMessageAndExitsWithCodeTwo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The anchors require stderr to hold exactly the prefix, the message and one newline.
  EXPECT_EXIT(FatalError("broken state"), ::testing::ExitedWithCode(2),
              "^quellora-dl: broken state\n$");
}

TEST(RuntimeInit, SetsTheCurrentDirectoryToTheExecutablesFolder) {
  const auto before = std::filesystem::current_path();
  // The current directory is first moved to the temp folder, so a passing test shows that
  // RuntimeInit changed it. It is restored before any check, so a failure does not leave it moved.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  RuntimeInit();
  const auto after = std::filesystem::current_path();
  std::filesystem::current_path(before);
  EXPECT_EQ(after, std::filesystem::canonical("/proc/self/exe").parent_path());
  EXPECT_NE(after, std::filesystem::canonical(std::filesystem::temp_directory_path()));
}

}  // namespace
}  // namespace quellora
