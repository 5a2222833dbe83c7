/*
 * Picks the run's exit code, ends the process on fatal errors, and keeps exit hooks, each
 * registered once.
 */
#include "runtime/process.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/console.h"
#include "runtime/interrupt.h"

namespace quellora {
namespace {

std::vector<void (*)()>& ExitHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

}  // namespace

// An interrupt outranks every failure; otherwise the first failed flag in this order picks the
// code.
int RunExitCode(const RunFacts& facts) noexcept {
  if (facts.signal != 0) return InterruptExitCode(facts.signal);
  if (facts.outputFailed) return kExitOutputFailed;
  if (facts.pagesFailed) return kExitPagesFailed;
  if (facts.trackFailed) return kExitTrackFailed;
  if (facts.eventsFailed) return kExitEventsFailed;
  return kExitOk;
}

void FatalError(std::string_view message) {
  std::fflush(stdout);
  ErrorLine(message);
  std::_Exit(kExitUsage);
}

void AddExitHook(void (*hook)()) {
  auto& hooks = ExitHooks();
  for (auto* registered : hooks) {
    if (registered == hook) return;
  }
  hooks.push_back(hook);
}

// Takes the list before running it, so each hook runs once per registration and hooks added
// meanwhile wait for a later call.
void RunExitHooks() {
  auto hooks = std::move(ExitHooks());
  ExitHooks().clear();
  for (auto* hook : hooks) hook();
}

}  // namespace quellora
