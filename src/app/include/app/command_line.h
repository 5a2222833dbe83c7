// The command line: no argument runs the dialogue; --origin and --output-dir change where the
// program talks to and where it saves, --jobs how many tracks download at once, --retries and
// --retry-wait how a transient failure is tried again, --output-template where below the
// output folder each track goes, --archive and --skip-existing what is
// skipped because it was saved before; --album, --index and --all answer the dialogue's
// questions, --tracks picks some tracks of the album; --progress and --events say who else hears
// of the download (a person on stderr, a program through a file); --proxy, --cookies and
// --limit-rate how requests reach the network; --help and --version answer and end the run.
// Album page addresses given as arguments skip the search and the listing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/album_address.h"
#include "engine/output_template.h"
#include "engine/track_selection.h"

namespace quellora {

inline constexpr int kMinJobs = 1;
inline constexpr int kMaxJobs = 16;
inline constexpr int kDefaultJobs = 4;
inline constexpr int kDefaultRetries = 3;
inline constexpr double kDefaultRetryWait = 1.0;
/// The longest --retry-wait accepted, in seconds (the backoff never waits longer anyway).
inline constexpr double kMaxRetryWait = 30.0;

/// When the live progress is drawn on stderr.
enum class ProgressMode {
  kAuto,    ///< when stderr is a terminal
  kAlways,  ///< always (a plain overall line now and then when stderr is no terminal)
  kNever,
};

/// What the command line asks of this run.
struct CommandLine {
  /// Set when the run ends here (after --help, --version or a usage error): the exit code.
  std::optional<int> exitCode;
  /// The service origin, without a trailing slash (the built-in one when not given).
  std::string origin;
  /// Absolute folder for the album folders: --output-dir, else the folder the program was
  /// started in.
  std::filesystem::path outputDirectory;
  /// How many tracks download at the same time (kMinJobs..kMaxJobs).
  int jobs = kDefaultJobs;
  /// Further tries for a transient failure (0..kMaxRetries).
  int retries = kDefaultRetries;
  /// Seconds before the first retry (0..kMaxRetryWait), doubled for each later one.
  double retryWait = kDefaultRetryWait;
  /// Absolute path of the download archive (--archive); empty: none. Parsing only resolves the
  /// path; the caller opens the archive (DownloadArchive::Open) before the dialogue starts.
  std::filesystem::path archiveFile;
  /// Whether a track whose file is already there and not empty is skipped (--skip-existing).
  bool skipExisting = false;
  /// Where each track goes below the output folder (--output-template; UTF-8, checked).
  OutputTemplate outputTemplate;
  /// Whether each album folder gets a playlist of its tracks (--playlist).
  bool playlist = false;
  /// Whether each saved track gets its ID3v2 tag (--tags).
  bool tags = false;
  /// --album: the answer to the first question, in the locale's character set as typed.
  std::optional<std::string> albumName;
  /// --index: the answer to the second question, decimal digits of a number from 1 to INT_MAX.
  std::optional<std::string> albumIndex;
  /// --all: the third question is answered with mode 1 (download).
  bool downloadAll = false;
  /// --tracks: the positions to download; every track when not given.
  TrackSelection tracks;
  /// --progress.
  ProgressMode progress = ProgressMode::kAuto;
  /// Absolute path of the events file (--events); empty: none. Parsing only resolves the path;
  /// the caller creates the file before the dialogue starts.
  std::filesystem::path eventsFile;
  /// --proxy: the proxy of every request, as given; empty: the environment's.
  std::string proxy;
  /// Absolute path of the cookie file (--cookies); empty: none. Parsing only resolves the path;
  /// the caller loads the file (CookieJar::Load) before the dialogue starts.
  std::filesystem::path cookieFile;
  /// --limit-rate: the audio downloads' shared cap in bytes per second; 0: none.
  std::int64_t limitRate = 0;
  /// The album page addresses given as arguments, in order; each one's origin is --origin when
  /// given, else its own scheme, host and port. Empty: the dialogue asks for a name and an index.
  std::vector<AlbumAddress> albumAddresses;
};

/// Parses argv. Help and version texts go to stdout, usage errors to stderr (exit code
/// kExitUsage). A relative --output-dir, --archive or --events is resolved against startDirectory;
/// the output folder is created when missing; without --output-dir the album folders go into
/// startDirectory, and an empty startDirectory (the current folder could not be found) is a usage
/// error.
CommandLine ParseCommandLine(int argc, const char* const* argv,
                             const std::filesystem::path& startDirectory);

/// The origin without its trailing slashes when it is an absolute http or https address with a
/// host and without query or fragment; std::nullopt otherwise.
std::optional<std::string> NormalizeOrigin(const std::string& address);

}  // namespace quellora
