/*
 * Turns argv into a CommandLine. CLI11 declares every option into an OptionValues, parses, and
 * answers --help and --version itself. Four resolvers then check and convert the raw values in
 * turn (options, album addresses, output template, output folder), each stopping at its first
 * problem. The first message found is reported with ErrorLine and gives kExitUsage.
 * ResolveAddresses reads the origin that ResolveValues settled, so their order matters; the output
 * folder is resolved last and is created there when missing.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <climits>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/build_config.h"
#include "http/address.h"
#include "http/retry_policy.h"
#include "runtime/ascii.h"
#include "runtime/codepage.h"
#include "runtime/console.h"
#include "runtime/path_text.h"
#include "runtime/process.h"

namespace quellora {
namespace {

// Footer of --help (set in ParseCommandLine), printed after the option list; its last sentence
// says which code wins when several apply.
constexpr const char* kExitCodeHelp =
    "Exit codes:\n"
    "  0    every chosen track was saved (or there was nothing to download)\n"
    "  1    at least one track could not be saved\n"
    "  2    bad command line (an unknown option, a value out of range, a malformed --tracks\n"
    "       list or --proxy, an argument that is not an album page address or one given\n"
    "       with --album or --index), an output folder that cannot be made or examined, an\n"
    "       --archive file that is not a download archive, an --events file that cannot be\n"
    "       written, a --cookies file that cannot be read or holds no cookie (or an\n"
    "       impossible internal state)\n"
    "  3    the search page, the album page or a page of the track list could not be\n"
    "       fetched, also when the proxy could not be reached (each is named on stderr, with\n"
    "       the proxy when it failed); the tracks of the pages that arrived are still\n"
    "       downloaded\n"
    "  4    standard output could not be written (a closed pipe, a full disk): the run\n"
    "       stopped as on SIGINT, started no further track and left no temporary file\n"
    "  5    the events file could not be written; the tracks are as the transcript says\n"
    "  130  stopped by SIGINT (Ctrl+C): the track in flight failed, finished tracks are kept\n"
    "  143  stopped by SIGTERM, likewise\n"
    "When several apply, the first in the order 130 or 143, 4, 3, 1, 5 is given.\n";

// Whether text is the decimal digits of a number from 1 to INT_MAX.
bool IsPositiveNumber(const std::string& text) {
  // An empty string has no digits and is refused; so is a leading sign, since '+' and '-' fail the
  // digit test.
  if (text.empty()) return false;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Checked after each digit, so value stays below INT_MAX * 10 + 10 and long long never
    // overflows: "2147483648" is refused at its last digit.
    if (value > INT_MAX) return false;
  }
  // Digits that are all zeros, such as "000", pass the loop but are refused here; leading zeros
  // are otherwise accepted, so "007" counts as 7.
  return value > 0;
}

// A rate as curl's --limit-rate takes it: decimal digits, then K, M or G (either case) for
// 1024, 1024^2 or 1024^3; std::nullopt for anything else, for 0, and above 1 TiB/s.
std::optional<std::int64_t> ParseRate(const std::string& text) {
  // 2^40 bytes, the 1 TiB/s ceiling.
  constexpr std::int64_t kMaxRate = std::int64_t{1} << 40;
  std::size_t digits = 0;
  std::int64_t value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + (text[digits] - '0');
    // Refused as soon as the digits pass the ceiling, before the next multiply could overflow
    // std::int64_t.
    if (value > kMaxRate) return std::nullopt;
    ++digits;
  }
  // At most one character may follow the digits: "" and "K5" have no leading digits, while "200KB"
  // and "1.5M" have too much after them.
  if (digits == 0 || text.size() > digits + 1) return std::nullopt;
  int shift = 0;
  // No suffix means plain bytes per second, shift 0.
  if (digits < text.size()) {
    switch (text[digits]) {
      case 'k':
      case 'K':
        shift = 10;
        break;
      case 'm':
      case 'M':
        shift = 20;
        break;
      case 'g':
      case 'G':
        shift = 30;
        break;
      default:
        return std::nullopt;
    }
  }
  // The limit shrinks with the unit so the shifted result stays within 2^40: "1024G" gives exactly
  // 2^40 and passes, "1025G" is refused, and so are "0" and "0K".
  if (value == 0 || value > (kMaxRate >> shift)) return std::nullopt;
  return value << shift;
}

// Reports message through ErrorLine and returns a default CommandLine marked with kExitUsage;
// ParseCommandLine returns it at once.
CommandLine UsageError(const std::string& message) {
  ErrorLine(message);
  CommandLine result;
  result.exitCode = kExitUsage;
  return result;
}

// The options' values as the parser leaves them, before they are checked and resolved.
struct OptionValues {
  std::string origin;
  std::string outputDirectory;
  // These defaults stay when the option is absent, since CLI11 writes a variable only for an
  // option that was given.
  int jobs = kDefaultJobs;
  int retries = kDefaultRetries;
  double retryWait = kDefaultRetryWait;
  std::string archiveFile;
  bool skipExisting = false;
  std::string albumName;
  std::string albumIndex;
  bool downloadAll = false;
  std::string tracks;
  // ResolveValues maps the three words IsMember allows to ProgressMode; "auto" is the default the
  // help names.
  std::string progress = "auto";
  std::string eventsFile;
  std::string proxy;
  std::string outputTemplate;
  bool playlist = false;
  bool tags = false;
  std::string cookieFile;
  std::string limitRate;
  // The positional URL arguments, in the order given.
  std::vector<std::string> addresses;
};

// --version, and where the program talks to and saves: --origin, --output-dir.
void DeclarePlaceOptions(CLI::App& app, OptionValues& values) {
  // CLI11 answers --version through a ParseError that ParseCommandLine turns into kExitOk after
  // printing this text.
  app.set_version_flag("--version", std::string("quellora-dl ") + kProgramVersion);
  // Taken as typed here; ResolveValues normalizes it with NormalizeOrigin only when --origin was
  // given.
  app.add_option("--origin", values.origin,
                 std::string("service origin, an absolute http or https address (default: ") +
                     kBuiltInOrigin + ")")
      ->type_name("URL");
  app.add_option("--output-dir", values.outputDirectory,
                 "folder the album folders go into, created when missing (default: the folder the "
                 "program is started in)")
      ->type_name("DIR");
  // The default is named in the help text only; ResolveOutputTemplate parses the value only when
  // the option was given.
  app.add_option("--output-template", values.outputTemplate,
                 "where each track goes below the output folder, \"/\" between folders, \".MP3\" "
                 "added: fields {title} {album} {id} {publisher} {n} (position) {count}, numbers "
                 "padded as {n:03}, or to the width of {count} as {n:0} (default: " +
                     std::string(OutputTemplate::kDefault) + ")")
      ->type_name("TEMPLATE");
  app.add_flag("--playlist", values.playlist,
               "write <album>.m3u8 (extended M3U, UTF-8) in the album folder at the end of the "
               "run, listing in album order the run's tracks that are there (saved or skipped), "
               "with paths relative to it");
  app.add_flag("--tags", values.tags,
               "write an ID3v2.4 tag into each saved track: title, album, track number as "
               "n/count (the position in the album's track list) and the publisher as artist; a "
               "track whose tag cannot be written fails");
}

// How the tracks are fetched: --jobs, --retries, --retry-wait.
void DeclareTransferOptions(CLI::App& app, OptionValues& values) {
  // CLI::Range rejects a value outside kMinJobs..kMaxJobs during parse, which ends in kExitUsage.
  app.add_option("--jobs", values.jobs,
                 "how many tracks download their audio at the same time, " +
                     std::to_string(kMinJobs) + " to " + std::to_string(kMaxJobs) +
                     " (default: " + std::to_string(kDefaultJobs) +
                     "), while as many more fetch their descriptions ahead; with --all the first "
                     "pages' tracks start while later pages are still read; lines and file names "
                     "come out in track order whatever the number")
      ->type_name("N")
      ->check(CLI::Range(kMinJobs, kMaxJobs));
  app.add_option("--retries", values.retries,
                 "further tries for a track whose description or audio failed for a passing "
                 "reason (refused, reset, timed out or stalled connections, a body cut short, "
                 "an empty answer, HTTP 408, 429, 500, 502, 503, 504), 0 to " +
                     std::to_string(kMaxRetries) + " (default: " + std::to_string(kDefaultRetries) +
                     "); a cut body continues where it broke off")
      ->type_name("N")
      ->check(CLI::Range(0, kMaxRetries));
  app.add_option("--retry-wait", values.retryWait,
                 "seconds before the first retry, doubled for each later one with 20% jitter, at "
                 "most 30 s (default: 1; decimals allowed); a server's Retry-After on 429 or 503 "
                 "is waited for instead, and one over 5 minutes fails the track")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.0, kMaxRetryWait));
}

// What is skipped because it was saved before: --archive, --skip-existing.
void DeclareKeepingOptions(CLI::App& app, OptionValues& values) {
  // Kept as a raw name here; ResolveValues resolves it against the start folder and refuses an
  // empty value.
  app.add_option("--archive", values.archiveFile,
                 "SQLite database of the tracks saved (created when missing; a file that is not "
                 "such a database is refused and left as it is): a track it lists whose file is "
                 "still in place with its size is skipped without any request, and a download "
                 "that stops part-way keeps its .part file for the next run to continue")
      ->type_name("FILE");
  app.add_flag("--skip-existing", values.skipExisting,
               "do not download a track whose file is already there and not empty (its "
               "description is still fetched, to learn the file's name)");
}

// The dialogue's answers and the tracks chosen: --album, --index, --all, --tracks.
void DeclareAnswerOptions(CLI::App& app, OptionValues& values) {
  // Stored without checks; ResolveAddresses refuses it when album addresses are given too.
  app.add_option("--album", values.albumName,
                 "answer the first question (album name) with NAME, in the console's character "
                 "set and cut at 2048 bytes like a typed answer; the prompt is still written, "
                 "nothing is read for it")
      ->type_name("NAME");
  // Kept as text; ResolveValues accepts only what IsPositiveNumber accepts.
  app.add_option("--index", values.albumIndex,
                 "answer the second question (the index of a listed album) with N, a whole "
                 "number from 1")
      ->type_name("N");
  app.add_flag("--all", values.downloadAll,
               "answer the third question with download mode 1 (download the tracks), so with "
               "--jobs above 1 downloads start while the track list is still read; a question "
               "no option answers is read from standard input");
  // Parsed by ParseTrackSelection in ResolveValues; its error text follows "--tracks: ".
  app.add_option("--tracks", values.tracks,
                 "download only these tracks: positions in the album's track list counted from "
                 "1, as items and ranges separated by commas (1-10,15); positions past the end "
                 "are ignored with a note on stderr (default: every track)")
      ->type_name("LIST");
}

// The albums given by their addresses: the positional arguments.
void DeclareAddressArguments(CLI::App& app, OptionValues& values) {
  // Every argument that is not an option lands in values.addresses; the empty type name keeps a
  // type label out of the help line.
  app.add_option("URL", values.addresses,
                 "album page addresses, as the browser shows them "
                 "(http://HOST/u<digits>/album/<digits>, ?page=N allowed): no search and no "
                 "listing, each album is collected and downloaded in turn, the mode asked for each "
                 "unless --all; an address on another host than the origin takes its scheme and "
                 "host as the origin unless --origin is given; an album given twice is taken "
                 "once. E.g. quellora-dl --all "
                 "http://127.0.0.1:8730/u1001/album/7")
      ->type_name("");
}

// Who else hears of the download: --progress, --events.
void DeclareReportOptions(CLI::App& app, OptionValues& values) {
  // CLI::IsMember limits the value to the three words, so ResolveValues needs no case for a
  // fourth.
  app.add_option("--progress", values.progress,
                 "draw the download's progress on stderr: an overall line (tracks done and failed, "
                 "bytes, speed, time left) and a line per track in flight, erased when the run "
                 "ends; auto draws only when stderr is a terminal (default: auto). Standard output "
                 "is the same either way")
      ->type_name("auto|always|never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  app.add_option("--events", values.eventsFile,
                 "write one JSON object per line to FILE (created or emptied) as the run goes: the "
                 "albums listed, the album chosen, each track's start and end (saved, failed or "
                 "skipped), and a closing line with the counts and the exit code")
      ->type_name("FILE");
}

// How every request reaches the network: --proxy, --cookies, --limit-rate.
void DeclareNetworkOptions(CLI::App& app, OptionValues& values) {
  // Checked by IsProxyAddress in ResolveValues before any request is made.
  app.add_option("--proxy", values.proxy,
                 "send every request (pages, descriptions, audio) through this proxy, for every "
                 "host, instead of the one the environment names (http_proxy, https_proxy, "
                 "all_proxy, no_proxy, which are followed otherwise); e.g. "
                 "--proxy http://127.0.0.1:3128")
      ->type_name("URL");
  app.add_option("--cookies", values.cookieFile,
                 "send the cookies of this Netscape cookie file (as browser export extensions "
                 "write it) with every request whose host, path, scheme and time they match, "
                 "and keep the cookies answers set for the rest of the run; the file is never "
                 "written. E.g. --cookies cookies.txt")
      ->type_name("FILE");
  // Kept as text; ParseRate in ResolveValues turns "200K" into 204800.
  app.add_option("--limit-rate", values.limitRate,
                 "cap the audio downloads together at RATE bytes per second, shared by the "
                 "tracks that download at the same time; K, M or G multiply by 1024, 1024^2, "
                 "1024^3 (e.g. --limit-rate 200K); pages and descriptions are not held back")
      ->type_name("RATE");
}

// A name given on the command line, relative to startDirectory unless absolute.
std::filesystem::path Resolved(const std::filesystem::path& startDirectory,
                               const std::string& name) {
  // An absolute name replaces startDirectory under operator/, and lexically_normal folds "." and
  // ".." without looking at the disk: start "/home/u" with "../x" gives "/home/x", while "/tmp/a"
  // stays "/tmp/a".
  return (startDirectory / PathFromUtf8(name)).lexically_normal();
}

// Checks the values of every option but --output-dir and puts them into result, in the order
// their usage errors are reported; the first error's message, or std::nullopt.
std::optional<std::string> ResolveValues(const CLI::App& app, const OptionValues& values,
                                         const std::filesystem::path& startDirectory,
                                         CommandLine& result) {
  // The built-in origin holds unless --origin is given and valid, which is checked last below.
  result.origin = kBuiltInOrigin;
  result.jobs = values.jobs;
  result.retries = values.retries;
  // The range check lets NaN through: no comparison with it is ever true.
  if (std::isnan(values.retryWait)) return "--retry-wait needs a number of seconds from 0 to 30";
  result.retryWait = values.retryWait;
  result.skipExisting = values.skipExisting;
  // app.count tells a given option from an absent one: an absent --archive leaves
  // result.archiveFile unset, while "--archive=" counts as given with an empty value and is
  // refused.
  if (app.count("--archive") > 0) {
    if (values.archiveFile.empty()) return "--archive needs a file name";
    result.archiveFile = Resolved(startDirectory, values.archiveFile);
  }
  // The name is taken as typed; only its use together with album addresses is checked, in
  // ResolveAddresses.
  if (app.count("--album") > 0) result.albumName = values.albumName;
  if (app.count("--index") > 0) {
    if (!IsPositiveNumber(values.albumIndex)) {
      return "--index needs a whole number from 1, got \"" + values.albumIndex + "\"";
    }
    // Stored as typed, so "007" stays "007" though it passed as 7.
    result.albumIndex = values.albumIndex;
  }
  result.downloadAll = values.downloadAll;
  // IsMember allowed only auto, always and never, so anything other than always or never is auto.
  result.progress = values.progress == "always"  ? ProgressMode::kAlways
                    : values.progress == "never" ? ProgressMode::kNever
                                                 : ProgressMode::kAuto;
  if (app.count("--events") > 0) {
    if (values.eventsFile.empty()) return "--events needs a file name";
    result.eventsFile = Resolved(startDirectory, values.eventsFile);
  }
  if (app.count("--tracks") > 0) {
    // An empty selection means the parse failed, and parsed.error says why.
    ParsedTrackSelection parsed = ParseTrackSelection(values.tracks);
    if (!parsed.selection) return "--tracks: " + parsed.error;
    result.tracks = std::move(*parsed.selection);
  }
  if (app.count("--limit-rate") > 0) {
    const std::optional<std::int64_t> rate = ParseRate(values.limitRate);
    if (!rate) {
      return "--limit-rate needs a whole number of bytes per second from 1, with K, M or G "
             "after it if you like (200K), got \"" +
             values.limitRate + "\"";
    }
    result.limitRate = *rate;
  }
  if (app.count("--cookies") > 0) {
    if (values.cookieFile.empty()) return "--cookies needs a file name";
    result.cookieFile = Resolved(startDirectory, values.cookieFile);
  }
  if (app.count("--proxy") > 0) {
    // Anything IsProxyAddress refuses is a usage error, reported before any request.
    if (!IsProxyAddress(values.proxy)) {
      return "--proxy needs a proxy address such as http://127.0.0.1:3128, got \"" + values.proxy +
             "\"";
    }
    result.proxy = values.proxy;
  }
  // Settled last among these, yet before ResolveAddresses runs, which copies result.origin into
  // each album when --origin is given.
  if (app.count("--origin") > 0) {
    auto normalized = NormalizeOrigin(values.origin);
    if (!normalized) {
      return "--origin needs an absolute http:// or https:// address, got \"" + values.origin +
             "\"";
    }
    result.origin = *normalized;
  }
  return std::nullopt;
}

// The album among albums that is album (the same origin, its host in any case, and link), or
// nullptr.
const AlbumAddress* SameAlbum(const std::vector<AlbumAddress>& albums, const AlbumAddress& album) {
  for (const AlbumAddress& other : albums) {
    if (other.link == album.link && EqualsIgnoringAsciiCase(other.origin, album.origin)) {
      return &other;
    }
  }
  return nullptr;
}

// Sets result.albumAddresses from the arguments, each judged before any request. The usage
// error's message, or std::nullopt.
std::optional<std::string> ResolveAddresses(const CLI::App& app, const OptionValues& values,
                                            CommandLine& result) {
  // Without addresses nothing is checked here, so --album and --index stay allowed.
  if (values.addresses.empty()) return std::nullopt;
  // An address names its album itself; a name to search for, or an index into a listing that is
  // never made, would contradict it or be ignored.
  if (app.count("--album") > 0 || app.count("--index") > 0) {
    return "an album address cannot be given with --album or --index: it names the album itself";
  }
  for (const std::string& given : values.addresses) {
    // Each argument is parsed in order, and the first malformed one ends parsing with its reason.
    ParsedAlbumAddress parsed = ParseAlbumAddress(given);
    if (!parsed.album) {
      return "\"" + given +
             "\" is not an album page address (http://HOST/u<digits>/album/<digits>, with "
             "?page=N at most): " +
             parsed.error;
    }
    // --origin replaces each address's own scheme and host; since this comes before the duplicate
    // test, two addresses that differ only in host become one album.
    if (app.count("--origin") > 0) parsed.album->origin = result.origin;
    // An album given twice would be downloaded twice, its second copy saved beside the first
    // under numbered names: it is taken once.
    if (const AlbumAddress* earlier = SameAlbum(result.albumAddresses, *parsed.album)) {
      // A duplicate is only noted with ErrorLine, not treated as an error: the first spelling is
      // kept and the exit code is unchanged.
      ErrorLine("\"" + given + "\" names the same album as \"" + earlier->address +
                "\": it is taken once");
      continue;
    }
    // Kept in argument order.
    result.albumAddresses.push_back(std::move(*parsed.album));
  }
  return std::nullopt;
}

// Sets result.outputTemplate from --output-template, given in the console's character set, and
// what goes with the saved files (--playlist, --tags). The usage error's message, or std::nullopt.
std::optional<std::string> ResolveOutputTemplate(const CLI::App& app, const OptionValues& values,
                                                 CommandLine& result) {
  // Set whether or not a template was given.
  result.playlist = values.playlist;
  result.tags = values.tags;
  // Without --output-template, result.outputTemplate keeps the value CommandLine gives it.
  if (app.count("--output-template") == 0) return std::nullopt;
  const std::string& typed = values.outputTemplate;
  // Checked before the conversion, which would end the text at a line break.
  for (const char c : typed) {
    // Only bytes below 0x20 are refused, tab and line breaks among them; bytes from 0x80 up belong
    // to the console's character set and pass.
    if (static_cast<unsigned char>(c) < 0x20)
      return "--output-template: the template holds a control character";
  }
  // Measured in bytes as typed, before the conversion.
  if (typed.size() > kConsoleLinePiece / 2) return "--output-template: the template is too long";
  std::string error;
  // Converted from the console's character set to UTF-8 before parsing, so the fields are matched
  // on UTF-8 text.
  std::optional<OutputTemplate> parsed =
      OutputTemplate::Parse(ToUtf8(ConsoleLineFrom(typed)), error);
  // The parser's own message follows the option name.
  if (!parsed) return "--output-template: " + error;
  result.outputTemplate = std::move(*parsed);
  return std::nullopt;
}

// Sets result.outputDirectory: --output-dir (created when missing), else startDirectory. The
// usage error's message, or std::nullopt.
std::optional<std::string> ResolveOutputDirectory(const CLI::App& app, const OptionValues& values,
                                                  const std::filesystem::path& startDirectory,
                                                  CommandLine& result) {
  // Without --output-dir the start folder is used as is, neither created nor examined.
  if (app.count("--output-dir") == 0) {
    // The start folder, not the program's own: an installed program must not write where it
    // is installed.
    if (startDirectory.empty()) return "cannot find the current folder; name one with --output-dir";
    result.outputDirectory = startDirectory;
    return std::nullopt;
  }
  // An explicit empty value, as in "--output-dir=", is refused rather than read as the start
  // folder.
  if (values.outputDirectory.empty()) return "--output-dir needs a folder name";
  const std::filesystem::path folder = Resolved(startDirectory, values.outputDirectory);
  // Every file-system call here reports through an error_code: a folder that cannot even be
  // examined (a symlink loop, an over-long name, no permission) is a usage error, not a crash.
  std::error_code createError;
  // The creation error is kept for the message only. The verdict comes from what status sees
  // afterwards, so a folder that already exists, or that another process made meanwhile, is
  // accepted.
  std::filesystem::create_directories(folder, createError);
  std::error_code examineError;
  const std::filesystem::file_status status = std::filesystem::status(folder, examineError);
  if (!std::filesystem::is_directory(status)) {
    // A path that could not be examined for a reason other than being absent gets that reason; a
    // missing path falls through to the creation error.
    if (examineError && status.type() != std::filesystem::file_type::not_found) {
      return "cannot examine the output folder \"" + PathToUtf8(folder) +
             "\": " + examineError.message();
    }
    // When creation reported nothing, the message says only that the path is not a folder.
    return "cannot create the output folder \"" + PathToUtf8(folder) +
           "\": " + (createError ? createError.message() : "not a folder");
  }
  // Stored as Resolved gave it, normalized.
  result.outputDirectory = folder;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> NormalizeOrigin(const std::string& address) {
  const std::optional<HttpAddress> parsed = ParseHttpAddress(address);
  // An origin carries no query or fragment; whitespace anywhere in the raw text is refused by the
  // next test.
  if (!parsed || parsed->query || parsed->hasFragment) return std::nullopt;
  if (address.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
  std::string origin = address;
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

CommandLine ParseCommandLine(int argc, const char* const* argv,
                             const std::filesystem::path& startDirectory) {
  // The description and the program name appear at the top of --help.
  CLI::App app{
      "Downloads whole audio albums: asks for an album name, an album index and the download "
      "mode on the console, then saves every track in a folder named after the album. Given "
      "album page addresses, it asks neither name nor index and takes those albums in turn.",
      "quellora-dl"};
  app.footer(kExitCodeHelp);
  OptionValues values;
  // The order of declaration is the order of --help.
  DeclarePlaceOptions(app, values);
  DeclareTransferOptions(app, values);
  DeclareKeepingOptions(app, values);
  DeclareAnswerOptions(app, values);
  DeclareAddressArguments(app, values);
  DeclareReportOptions(app, values);
  DeclareNetworkOptions(app, values);
  try {
    // Range and IsMember failures, unknown options, --help and --version all leave parse through a
    // CLI::ParseError.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // The help and version texts go out through the console, so a write that fails is caught
    // with its reason (a full disk, a closed pipe) like any other write to standard output.
    std::ostringstream out;
    std::ostringstream err;
    // app.exit writes help or version text to out and error text to err, returning 0 for help and
    // version and a nonzero code otherwise.
    const int code = app.exit(error, out, err);
    StandardConsole().Write(out.str());
    // The result of the stderr write is dropped: nothing more could be reported if it failed.
    static_cast<void>(WriteUtf8(stderr, err.str()));
    CommandLine result;
    // Every nonzero CLI11 code maps to kExitUsage, whichever code CLI11 gave.
    result.exitCode = code == 0 ? kExitOk : kExitUsage;
    return result;
  }

  CommandLine result;
  // The resolvers run in a fixed order and the first message wins; ResolveAddresses relies on the
  // origin ResolveValues settled.
  if (auto error = ResolveValues(app, values, startDirectory, result)) return UsageError(*error);
  if (auto error = ResolveAddresses(app, values, result)) return UsageError(*error);
  if (auto error = ResolveOutputTemplate(app, values, result)) return UsageError(*error);
  if (auto error = ResolveOutputDirectory(app, values, startDirectory, result)) {
    return UsageError(*error);
  }
  return result;
}

}  // namespace quellora
