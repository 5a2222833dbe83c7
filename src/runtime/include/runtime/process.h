// The process frame: start-up, exit hooks, and ending the process on an impossible state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quellora {

/// Process exit codes, in one place. Documented in --help and the README.
enum ExitCode : int {
  kExitOk = 0,            ///< every requested track was saved (or nothing was asked)
  kExitTrackFailed = 1,   ///< at least one track could not be saved
  kExitUsage = 2,         ///< bad command line, or an impossible state (a broken array limit)
  kExitPagesFailed = 3,   ///< the search page, the album page or a page of the track list failed
  kExitOutputFailed = 4,  ///< standard output could not be written: the run stopped
  kExitEventsFailed = 5,  ///< the events file could not be written (tracks as reported)
};

/// What a run learned that decides its exit code.
struct RunFacts {
  /// The signal that stopped the run (InterruptSignal()); 0 when none.
  int signal = 0;
  /// Standard output could not be written, so the run stopped.
  bool outputFailed = false;
  /// The search page, the album page or a page of the track list could not be fetched.
  bool pagesFailed = false;
  /// At least one chosen track could not be saved.
  bool trackFailed = false;
  /// The events file could not be written.
  bool eventsFailed = false;
};

/// The exit code of a run: the first of these that its facts hold, strongest first:
/// 128 + signal, kExitOutputFailed, kExitPagesFailed, kExitTrackFailed, kExitEventsFailed; else
/// kExitOk.
int RunExitCode(const RunFacts& facts) noexcept;

/// Writes "quellora-dl: <message>" to stderr and ends the process with kExitUsage.
/// Used where the program cannot continue (a broken array limit); never returns.
[[noreturn]] void FatalError(std::string_view message);

/// Registers a routine to run at the normal end, in registration order; a routine already
/// registered is not added again.
void AddExitHook(void (*hook)());
/// Runs the registered exit hooks once, in order. Called by main after the dialogue ends.
void RunExitHooks();
/// Ignores SIGPIPE for the whole process: a write to a closed pipe or socket (standard output
/// read by `head`, say) then fails with EPIPE, which the writer handles, instead of ending the
/// process with temporary files left behind. Called first in main, before any thread starts.
void IgnoreBrokenPipeSignal() noexcept;
/// Makes the standard streams carry bytes exactly as written and read: on Windows they are put
/// in binary mode (text mode would turn every "\n" into "\r\n", and the transcript's "\r\n" into
/// "\r\r\n"); nothing to do on POSIX. Called first in main.
void UseBinaryStandardStreams() noexcept;
/// The program's arguments, argv[0] included: on POSIX argv as it is (bytes in the locale's
/// character set), on Windows the wide command line in UTF-8, whatever the ANSI code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);
/// Sets the current directory to the folder that holds the executable.
void RuntimeInit();
/// The program opens no window, so there is no message loop: returns at once.
void RunMessageLoop();

}  // namespace quellora
