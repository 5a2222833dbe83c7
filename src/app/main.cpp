#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/dialogue.h"
#include "archive/download_archive.h"
#include "engine/download_observer.h"
#include "http/connection_share.h"
#include "http/cookie_jar.h"
#include "http/rate_limiter.h"
#include "http/transfer_policy.h"
#include "present/event_log.h"
#include "present/progress_display.h"
#include "present/transcript.h"
#include "runtime/console.h"
#include "runtime/interrupt.h"
#include "runtime/process.h"
#include "runtime/program_text.h"

namespace {

// What the dialogue needs, from the command line: texts in the program's code page.
quellora::DialogueSettings DialogueSettingsOf(const quellora::CommandLine& commandLine,
                                              quellora::DownloadArchive* archive) {
  quellora::DialogueSettings settings;
  settings.download.origin = quellora::ProgramText(commandLine.origin);
  settings.download.outputFolder = commandLine.outputDirectory;
  settings.download.jobs = commandLine.jobs;
  settings.download.retries = {commandLine.retries, commandLine.retryWait};
  settings.download.archive = archive;
  settings.download.skipExisting = commandLine.skipExisting;
  settings.download.output = commandLine.outputTemplate;
  settings.download.playlist = commandLine.playlist;
  settings.download.tags = commandLine.tags;
  // Answers given as options are converted like typed ones: to the program's code page, cut to
  // one console line piece.
  if (commandLine.albumName) {
    settings.answers.albumName = quellora::ConsoleLineFrom(*commandLine.albumName);
  }
  if (commandLine.albumIndex) settings.answers.albumIndex = *commandLine.albumIndex;
  if (commandLine.downloadAll) settings.answers.downloadMode = quellora::Text("1");
  settings.tracks = commandLine.tracks;
  settings.addresses = commandLine.albumAddresses;
  return settings;
}

// Writes out what standard output still holds; false, said once on stderr, when it or any
// earlier write of it failed.
// The files a run needs open before the dialogue: a file that cannot be used ends the run before
// any question or request (an archive that is no archive stays as it was).
struct RunFiles {
  std::unique_ptr<quellora::DownloadArchive> archive;
  std::unique_ptr<quellora::EventLog> events;
  std::shared_ptr<const quellora::CookieJar> cookies;  // read by libcurl's cookie engine
};

// Opens what the command line names; false, with the reason on stderr, when one cannot be used.
bool OpenRunFiles(const quellora::CommandLine& commandLine, RunFiles& files) {
  std::string error;
  const auto fail = [&error] {
    quellora::ErrorLine(error);
    return false;
  };
  if (!commandLine.archiveFile.empty()) {
    auto opened = quellora::DownloadArchive::Open(commandLine.archiveFile);
    if (!opened.ok()) {
      error = opened.error;
      return fail();
    }
    files.archive = std::move(opened.value);
  }
  if (!commandLine.eventsFile.empty() &&
      !(files.events = quellora::EventLog::Create(commandLine.eventsFile, error))) {
    return fail();
  }
  if (!commandLine.cookieFile.empty() &&
      !(files.cookies = quellora::CookieJar::Load(commandLine.cookieFile, error))) {
    return fail();
  }
  return true;
}

// The network settings reach every transfer through the transfer policy, set before the first.
void ApplyNetworkSettings(const quellora::CommandLine& commandLine,
                          std::shared_ptr<const quellora::CookieJar> cookies) {
  quellora::TransferPolicy policy = quellora::GetTransferPolicy();
  policy.proxy = commandLine.proxy;
  policy.cookies = std::move(cookies);
  if (commandLine.limitRate > 0) {
    policy.audioRate = std::make_shared<quellora::RateLimiter>(commandLine.limitRate);
  }
  quellora::SetTransferPolicy(policy);
  // Pages and descriptions keep at most one idle connection per worker.
  quellora::SetKeptConnections(commandLine.jobs > 1 ? 2 * commandLine.jobs : 1);
}

bool FlushStandardOutput() {
  quellora::Console& console = quellora::StandardConsole();
  if (console.Flush()) return true;
  quellora::ErrorLine(std::string("cannot write to standard output: ") +
                      std::strerror(console.error()));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output (`quellora-dl ... | head`) is a failed write, which stops the run in
  // order, instead of SIGPIPE ending the process with temporary files left behind.
  quellora::IgnoreBrokenPipeSignal();
  quellora::UseBinaryStandardStreams();
  // Start-up moves to the program's own folder, so the folder the program was started in is
  // read first: a relative --output-dir counts from it, and album folders go into it by default.
  std::error_code error;
  const std::filesystem::path startDirectory = std::filesystem::current_path(error);
  const std::vector<std::string> arguments = quellora::ProgramArguments(argc, argv);
  std::vector<const char*> argumentPointers;
  for (const std::string& argument : arguments) argumentPointers.push_back(argument.c_str());
  const quellora::CommandLine commandLine = quellora::ParseCommandLine(
      static_cast<int>(argumentPointers.size()), argumentPointers.data(), startDirectory);
  if (commandLine.exitCode) {
    // --help or --version text, or a usage error (nothing on stdout)
    if (!FlushStandardOutput()) return quellora::kExitOutputFailed;
    return *commandLine.exitCode;
  }
  RunFiles files;
  if (!OpenRunFiles(commandLine, files)) return quellora::kExitUsage;
  auto& [archive, events, cookies] = files;
  std::unique_ptr<quellora::ProgressDisplay> progress;
  if (commandLine.progress == quellora::ProgressMode::kAlways ||
      (commandLine.progress == quellora::ProgressMode::kAuto &&
       quellora::StandardErrorIsTerminal())) {
    progress = std::make_unique<quellora::ProgressDisplay>(quellora::StandardErrorTerminal());
  }
  // The transcript hears each event first, so the events file and the display follow its line.
  quellora::Transcript transcript(progress.get());
  quellora::ObserverList observers;
  observers.Add(transcript);
  if (events) observers.Add(*events);
  if (progress) observers.Add(*progress);
  ApplyNetworkSettings(commandLine, cookies);

  // SIGINT and SIGTERM stop the run in order: the track in flight fails, temporary files go, the
  // closing line is written, and the exit code says which signal it was.
  quellora::InstallInterruptHandlers();
  quellora::Dialogue dialogue(DialogueSettingsOf(commandLine, archive.get()), observers);
  quellora::RunFacts facts = dialogue.Run();
  // The transcript's last bytes go out before the exit code is known: a failure here counts too.
  facts.outputFailed = !FlushStandardOutput();
  // The closing event comes once the exit code is known, whether or not anything was downloaded.
  // Then a failed write of the events file (this one or any before it) is said once; its exit
  // code applies only when no stronger one does.
  if (events) {
    events->ProcessEnded(quellora::RunExitCode(facts));
    const std::string failure = events->Failure();
    if (!failure.empty()) quellora::ErrorLine(failure);
    facts.eventsFailed = !failure.empty();
  }
  quellora::RunExitHooks();
  return quellora::RunExitCode(facts);
}
