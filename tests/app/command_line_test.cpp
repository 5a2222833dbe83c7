/*
 * Checks ParseCommandLine and NormalizeOrigin. Arguments become a CommandLine whose fields hold
 * the answers, the origin, the paths and the limits. A usage error sets exitCode to 2 and writes a
 * message naming the offending option to stderr. The Parse helper adds a program name and a start
 * folder, and relative output, archive and events paths are resolved against that folder. Album
 * page addresses are kept in order, each with its own origin, link and owner, and repeats that
 * name the same album are dropped with a note.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/build_config.h"
#include "support/scratch_folder.h"

namespace quellora {
namespace {

// One NormalizeOrigin input and the origin it should yield.
struct OriginCase {
  const char* given;
  const char* expected;  // nullptr: refused
};

class OriginTable : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginTable, AcceptsOnlyAbsoluteHttpAddresses) {
  const auto& c = GetParam();
  const auto origin = NormalizeOrigin(c.given);
  if (c.expected == nullptr) {
    // The streamed value shows what was wrongly accepted.
    EXPECT_FALSE(origin.has_value()) << c.given << " -> " << origin.value_or("");
  } else {
    ASSERT_TRUE(origin.has_value()) << c.given;
    EXPECT_EQ(*origin, c.expected);
  }
}

// Trailing slashes are trimmed, even doubled ones after a path prefix, and the prefix is kept. A
// missing or non-http(s) scheme, an empty host, a query, a fragment and a blank in the host are
// all refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, OriginTable,
    ::testing::Values(OriginCase{"http://127.0.0.1:8730", "http://127.0.0.1:8730"},
                      OriginCase{"http://127.0.0.1:8730/", "http://127.0.0.1:8730"},
                      OriginCase{"https://example.test", "https://example.test"},
                      OriginCase{"http://host.test/prefix//", "http://host.test/prefix"},
                      OriginCase{"127.0.0.1:8730", nullptr}, OriginCase{"ftp://host.test", nullptr},
                      OriginCase{"http://", nullptr}, OriginCase{"", nullptr},
                      OriginCase{"http://host.test/?q=1", nullptr},
                      OriginCase{"http://host.test/#top", nullptr},
                      OriginCase{"http://host .test", nullptr}));

// Inserts a program name as argv[0] so each test lists only real options; start is the folder that
// relative paths count from.
CommandLine Parse(std::vector<const char*> arguments, const std::filesystem::path& start = "/") {
  arguments.insert(arguments.begin(), "quellora-dl");
  return ParseCommandLine(static_cast<int>(arguments.size()), arguments.data(), start);
}

// With no arguments nothing is selected: no album name or index, no --all, and the track filter
// takes every track; the output folder is the start folder.
TEST(ParseCommandLine, NoArgumentKeepsTheBuiltInOriginAndTheStartFolder) {
  const CommandLine line = Parse({}, "/start/here");
  EXPECT_FALSE(line.exitCode.has_value());
  EXPECT_EQ(line.origin, kBuiltInOrigin);
  EXPECT_EQ(line.outputDirectory, "/start/here");
  EXPECT_FALSE(line.albumName.has_value());
  EXPECT_FALSE(line.albumIndex.has_value());
  EXPECT_FALSE(line.downloadAll);
  EXPECT_TRUE(line.tracks.SelectsAll());
}

TEST(ParseCommandLine, UnknownStartFolderNeedsAnOutputFolder) {
  testing::ScratchFolder scratch;
  ::testing::internal::CaptureStderr();
  // An empty start folder is refused unless --output-dir names a folder, and the message says so.
  EXPECT_EQ(Parse({}, "").exitCode, 2);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("--output-dir"), std::string::npos) << err;
  const std::string folder = scratch.path().string();
  const CommandLine line = Parse({"--output-dir", folder.c_str()}, "");
  EXPECT_FALSE(line.exitCode.has_value());
  EXPECT_EQ(line.outputDirectory, scratch.path());
}

TEST(ParseCommandLine, AnswersAndTrackListAreKeptAsGiven) {
  // The album name is kept byte for byte, even the invalid \xFF, and the index keeps its leading
  // zeros; "1-3,15" selects 1 to 3 inclusive, plus 15.
  const CommandLine line =
      Parse({"--album", "\xE5\xA4\x9C \xFF", "--index", "007", "--all", "--tracks", "1-3,15"});
  EXPECT_FALSE(line.exitCode.has_value());
  EXPECT_EQ(line.albumName, "\xE5\xA4\x9C \xFF");
  EXPECT_EQ(line.albumIndex, "007");
  EXPECT_TRUE(line.downloadAll);
  EXPECT_FALSE(line.tracks.SelectsAll());
  EXPECT_TRUE(line.tracks.Contains(3));
  EXPECT_FALSE(line.tracks.Contains(4));
  EXPECT_TRUE(line.tracks.Contains(15));
}

// An empty --album value still counts as given, unlike no --album at all.
TEST(ParseCommandLine, EmptyAlbumNameIsAnEmptyAnswer) {
  const CommandLine line = Parse({"--album", ""});
  EXPECT_FALSE(line.exitCode.has_value());
  EXPECT_EQ(line.albumName, "");
}

// Arguments that must be refused, with text that the stderr message must contain.
struct RefusedCase {
  std::vector<const char*> arguments;
  const char* named;  // the option the message names
};

class RefusedTable : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTable, IsAUsageErrorThatNamesTheOption) {
  ::testing::internal::CaptureStderr();
  const CommandLine line = Parse(GetParam().arguments);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(line.exitCode, 2);
  EXPECT_NE(err.find(GetParam().named), std::string::npos) << err;
}

// The index must be a whole number from 1 up to the int range; 2147483648 is one past it. Track
// lists refuse empty items, 0, descending ranges and numbers that are too large. An option missing
// its value is refused. A positional argument must be an album page address and cannot be combined
// with --album or --index.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTable,
    ::testing::Values(
        RefusedCase{{"--index", "0"}, "--index"}, RefusedCase{{"--index", "-1"}, "--index"},
        RefusedCase{{"--index", "x"}, "--index"}, RefusedCase{{"--index", ""}, "--index"},
        RefusedCase{{"--index", "1.5"}, "--index"},
        RefusedCase{{"--index", "2147483648"}, "--index"},
        RefusedCase{{"--tracks", ""}, "--tracks"}, RefusedCase{{"--tracks", "1,,2"}, "--tracks"},
        RefusedCase{{"--tracks", "0"}, "--tracks"}, RefusedCase{{"--tracks", "5-3"}, "--tracks"},
        RefusedCase{{"--tracks", "1-x"}, "--tracks"},
        RefusedCase{{"--tracks", "99999999999"}, "--tracks"}, RefusedCase{{"--album"}, "--album"},
        RefusedCase{{"--tracks"}, "--tracks"},
        RefusedCase{{"--progress", "sometimes"}, "--progress"},
        RefusedCase{{"--progress", ""}, "--progress"}, RefusedCase{{"--events", ""}, "--events"},
        RefusedCase{{"--events"}, "--events"},
        RefusedCase{{"http://h.test/u1/sound/1"}, "is not an album page address"},
        RefusedCase{{"--all", "x"}, "\"x\" is not an album page address"},
        RefusedCase{{"--album", "a", "http://h.test/u1/album/7"}, "--album or --index"},
        RefusedCase{{"http://h.test/u1/album/7", "--index", "1"}, "--album or --index"}));

TEST(ParseCommandLine, AlbumAddressesKeepTheirOrderEachWithItsOwnOrigin) {
  EXPECT_TRUE(Parse({}).albumAddresses.empty());
  const CommandLine line =
      Parse({"http://a.test/u1/album/7", "--all", "https://b.test:8443/u22/album/8/?page=3"});
  ASSERT_FALSE(line.exitCode.has_value());
  EXPECT_TRUE(line.downloadAll);
  EXPECT_EQ(line.origin, kBuiltInOrigin);
  ASSERT_EQ(line.albumAddresses.size(), 2u);
  EXPECT_EQ(line.albumAddresses[0].origin, "http://a.test");
  EXPECT_EQ(line.albumAddresses[0].link, "/u1/album/7");
  EXPECT_EQ(line.albumAddresses[1].address, "https://b.test:8443/u22/album/8/?page=3");
  EXPECT_EQ(line.albumAddresses[1].origin, "https://b.test:8443");
  EXPECT_EQ(line.albumAddresses[1].link, "/u22/album/8");
  EXPECT_EQ(line.albumAddresses[1].owner, "u22");
}

// An album given twice is taken once, with a note; a different page of it, a trailing "/" or the
// host in capitals is still the same album, another album or host is not.
TEST(ParseCommandLine, AnAlbumGivenTwiceIsTakenOnce) {
  struct Case {
    std::vector<const char*> arguments;
    std::vector<std::string> kept;
  };
  const char* a7 = "http://a.test/u1/album/7";
  // For the same album the host is compared without case, and the query and trailing slash are
  // ignored; a different scheme, host or album number is another album.
  const std::vector<Case> cases = {
      {{a7, a7}, {a7}},
      {{a7, "http://A.TEST/u1/album/7/?page=2", "http://a.test/u1/album/8"},
       {a7, "http://a.test/u1/album/8"}},
      {{a7, "http://b.test/u1/album/7"}, {a7, "http://b.test/u1/album/7"}},
      {{a7, "https://a.test/u1/album/7"}, {a7, "https://a.test/u1/album/7"}},
      // With --origin every address is on that origin: the same link is the same album.
      {{"--origin", "http://m.test", a7, "http://b.test/u1/album/7"}, {a7}},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    const CommandLine line = Parse(c.arguments);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(line.exitCode.has_value()) << err;
    std::vector<std::string> kept;
    for (const AlbumAddress& album : line.albumAddresses) kept.push_back(album.address);
    EXPECT_EQ(kept, c.kept) << c.arguments.back();
    // Counts the address arguments, leaving out --origin and its value, so the note is expected
    // exactly when an address was dropped.
    const std::size_t given =
        c.arguments.size() - (std::string(c.arguments.front()) == "--origin" ? 2 : 0);
    EXPECT_EQ(err.find("names the same album as") != std::string::npos, kept.size() < given) << err;
  }
}

// --origin replaces the origin of every address, even one given before it, with its trailing slash
// trimmed and its path kept.
TEST(ParseCommandLine, OriginOptionStandsForTheHostOfEveryAddress) {
  const CommandLine line = Parse({"http://a.test/u1/album/7", "--origin", "http://mirror.test/p/",
                                  "https://b.test/u2/album/8"});
  ASSERT_FALSE(line.exitCode.has_value());
  ASSERT_EQ(line.albumAddresses.size(), 2u);
  EXPECT_EQ(line.albumAddresses[0].origin, "http://mirror.test/p");
  EXPECT_EQ(line.albumAddresses[1].origin, "http://mirror.test/p");
  EXPECT_EQ(line.albumAddresses[1].link, "/u2/album/8");
}

// The relative path is normalised against the start folder, and the folder is created while
// parsing.
TEST(ParseCommandLine, RelativeOutputFolderCountsFromTheStartFolderAndIsCreated) {
  testing::ScratchFolder scratch;
  const CommandLine line = Parse({"--output-dir", "a/../b/c"}, scratch.path());
  EXPECT_FALSE(line.exitCode.has_value());
  EXPECT_EQ(line.outputDirectory, scratch.path() / "b" / "c");
  EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "b" / "c"));
}

TEST(ParseCommandLine, UsageErrorsGiveExitCodeTwo) {
  ::testing::internal::CaptureStderr();
  // Each refused value makes exitCode 2 on its own; stderr is read once after all three parses.
  EXPECT_EQ(Parse({"--origin", "nope"}).exitCode, 2);
  EXPECT_EQ(Parse({"--output-dir", ""}).exitCode, 2);
  EXPECT_EQ(Parse({"--unknown"}).exitCode, 2);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("--origin"), std::string::npos) << err;
}

// Jobs defaults to 4 and accepts the inclusive range 1 to 16.
TEST(ParseCommandLine, JobsDefaultsToFourAndTakesOneToSixteen) {
  EXPECT_EQ(Parse({}).jobs, 4);
  for (const char* jobs : {"1", "4", "16"}) {
    const CommandLine line = Parse({"--jobs", jobs});
    EXPECT_FALSE(line.exitCode.has_value()) << jobs;
    EXPECT_EQ(line.jobs, std::stoi(jobs));
  }
}

TEST(ParseCommandLine, JobsOutsideOneToSixteenIsAUsageError) {
  // Out-of-range, negative, non-integer, empty and overflowing values are all refused.
  for (const char* jobs : {"0", "17", "-3", "x", "1.5", "", "99999999999999999999"}) {
    ::testing::internal::CaptureStderr();
    const CommandLine line = Parse({"--jobs", jobs});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.exitCode, 2) << jobs;
    EXPECT_NE(err.find("--jobs"), std::string::npos) << jobs << ": " << err;
  }
}

// Retries default to 3 within 0 to 10; retryWait defaults to 1.0 within 0 to 30 and takes
// fractions, but not nan, inf or a unit suffix.
TEST(ParseCommandLine, RetriesAndRetryWaitTakeTheirRanges) {
  const CommandLine defaults = Parse({});
  EXPECT_EQ(defaults.retries, 3);
  EXPECT_EQ(defaults.retryWait, 1.0);
  struct Case {
    std::vector<const char*> arguments;
    int retries;
    double retryWait;
  };
  const Case good[] = {
      {{"--retries", "0"}, 0, 1.0},
      {{"--retries", "10"}, 10, 1.0},
      {{"--retry-wait", "0"}, 3, 0.0},
      {{"--retry-wait", "0.25"}, 3, 0.25},
      {{"--retry-wait", "30", "--retries", "7"}, 7, 30.0},
  };
  // Options may come in any order; arguments[1] is the first option's value, used only to label a
  // failure.
  for (const Case& c : good) {
    const CommandLine line = Parse(c.arguments);
    EXPECT_FALSE(line.exitCode.has_value()) << c.arguments[1];
    EXPECT_EQ(line.retries, c.retries) << c.arguments[1];
    EXPECT_EQ(line.retryWait, c.retryWait) << c.arguments[1];
  }
  const std::vector<const char*> bad[] = {
      {"--retries", "-1"},     {"--retries", "11"},      {"--retries", "x"},
      {"--retries", "1.5"},    {"--retry-wait", "-0.5"}, {"--retry-wait", "31"},
      {"--retry-wait", "nan"}, {"--retry-wait", "inf"},  {"--retry-wait", "1s"},
  };
  for (const auto& arguments : bad) {
    ::testing::internal::CaptureStderr();
    const CommandLine line = Parse(arguments);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.exitCode, 2) << arguments[0] << " " << arguments[1];
    // The message names the refused option itself.
    EXPECT_NE(err.find(arguments[0]), std::string::npos) << arguments[1] << ": " << err;
  }
}

// The archive path is resolved like --output-dir, but the file is not created yet, and giving it
// does not turn on skipExisting.
TEST(ParseCommandLine, ArchiveCountsFromTheStartFolderAndIsNotOpenedWhileParsing) {
  testing::ScratchFolder scratch;
  const CommandLine line = Parse({"--archive", "a/../archive.sqlite"}, scratch.path());
  EXPECT_FALSE(line.exitCode.has_value());
  EXPECT_EQ(line.archiveFile, scratch.path() / "archive.sqlite");
  EXPECT_FALSE(line.skipExisting);
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "archive.sqlite"));
  EXPECT_EQ(Parse({"--archive", "/var/a.sqlite"}, scratch.path()).archiveFile, "/var/a.sqlite");
  EXPECT_TRUE(Parse({}).archiveFile.empty());
}

// tags is off without the option; neither flag takes a value.
TEST(ParseCommandLine, TagsIsAFlagOffByDefault) {
  EXPECT_FALSE(Parse({}).tags);
  const CommandLine line = Parse({"--tags", "--playlist"});
  EXPECT_FALSE(line.exitCode.has_value());
  EXPECT_TRUE(line.tags);
  EXPECT_TRUE(line.playlist);
}

// --skip-existing needs no archive, but an empty --archive value is refused even alongside it.
TEST(ParseCommandLine, SkipExistingStandsAloneOrWithAnArchive) {
  EXPECT_FALSE(Parse({}).skipExisting);
  for (const std::vector<const char*>& arguments :
       {std::vector<const char*>{"--skip-existing"},
        {"--archive", "/tmp/a.sqlite", "--skip-existing"}}) {
    const CommandLine line = Parse(arguments);
    EXPECT_FALSE(line.exitCode.has_value());
    EXPECT_TRUE(line.skipExisting);
  }
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Parse({"--archive", "", "--skip-existing"}).exitCode, 2);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("--archive"), std::string::npos) << err;
}

// Progress defaults to kAuto, and each mode name maps to its enum value.
TEST(ParseCommandLine, ProgressTakesAutoAlwaysOrNever) {
  EXPECT_EQ(Parse({}).progress, ProgressMode::kAuto);
  const std::pair<const char*, ProgressMode> cases[] = {{"auto", ProgressMode::kAuto},
                                                        {"always", ProgressMode::kAlways},
                                                        {"never", ProgressMode::kNever}};
  for (const auto& [given, mode] : cases) {
    const CommandLine line = Parse({"--progress", given});
    EXPECT_FALSE(line.exitCode.has_value()) << given;
    EXPECT_EQ(line.progress, mode) << given;
  }
}

// The events path follows the archive rules: resolved from the start folder, kept when absolute,
// empty when absent, and not created while parsing.
TEST(ParseCommandLine, EventsFileCountsFromTheStartFolderAndIsNotCreatedWhileParsing) {
  testing::ScratchFolder scratch;
  const CommandLine line = Parse({"--events", "a/../events.jsonl"}, scratch.path());
  EXPECT_FALSE(line.exitCode.has_value());
  EXPECT_EQ(line.eventsFile, scratch.path() / "events.jsonl");
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "events.jsonl"));
  EXPECT_EQ(Parse({"--events", "/var/e.jsonl"}, scratch.path()).eventsFile, "/var/e.jsonl");
  EXPECT_TRUE(Parse({}).eventsFile.empty());
}

}  // namespace
}  // namespace quellora
