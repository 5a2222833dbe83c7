// The dialogue and the command line of the built program, driven through stdin.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

// Three empty lines answer the name and index prompts, with one left over. An empty name followed
// by an empty index ends the run after the name prompt, with no request and nothing on stderr.
TEST(Dialogue, ThreeEmptyLinesGiveTheBannerAndTheNamePromptOnly) {
  AlbumSite site;
  const ProgramResult run = RunQuelloraDl({"--origin", site.Origin()}, "\n\n\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, BannerAndNamePrompt());
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(site.Targets().empty());
}

// Both inputs end before any index line is read, and each must match the empty-line run above. The
// input is streamed into the failure message so a failing case names itself.
TEST(Dialogue, EndOfInputReadsAsEmptyLines) {
  AlbumSite site;
  for (const char* input : {"", "\n"}) {
    const ProgramResult run = RunQuelloraDl({"--origin", site.Origin()}, input);
    EXPECT_EQ(run.exitCode, 0) << input;
    EXPECT_EQ(run.out, BannerAndNamePrompt()) << input;
  }
  // One site serves both runs, so an empty target list covers both inputs.
  EXPECT_TRUE(site.Targets().empty());
}

// Traced: "\n" gives an empty name and no search, "1" is the index and "1" the mode. The run still
// prints the counts line with 0 tracks and the mode prompt, but sends no request and writes
// nothing into the output folder.
TEST(Dialogue, EmptyNameThenIndexAndModeGiveZeroCountsAndNoRequest) {
  AlbumSite site;
  ScratchFolder out;
  const ProgramResult run =
      RunQuelloraDl({"--origin", site.Origin(), "--output-dir", out.path().string()}, "\n1\n1\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, BannerAndNamePrompt() + CountsAndModePrompt(0));
  EXPECT_TRUE(site.Targets().empty());
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

// "1" has no closing newline and is still taken as the index. The missing mode answer reads as end
// of input, and the output is the same as in the test above.
TEST(Dialogue, EndOfInputAfterTheIndexStillEndsNormally) {
  AlbumSite site;
  const ProgramResult run = RunQuelloraDl({"--origin", site.Origin()}, "\n1");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, BannerAndNamePrompt() + CountsAndModePrompt(0));
}

TEST(CommandLine, HelpNamesTheOptionsAndExitCodes) {
  const ProgramResult run = RunQuelloraDl({"--help"}, "");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("--origin"), std::string::npos);
  EXPECT_NE(run.out.find("--output-dir"), std::string::npos);
  for (const char* option : {"--help", "--version", "--origin URL", "--output-dir DIR", "--jobs N",
                             "--album NAME", "--index N", "--all", "--tracks LIST", "--proxy URL",
                             "--cookies FILE", "--limit-rate RATE", "--tags"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
  // The help must describe the default output folder as the start folder, and the phrase "own
  // folder" must not appear.
  EXPECT_NE(run.out.find("the folder the program is started in"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("own folder"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Exit codes"), std::string::npos);
  // Each code is matched only at the start of an indented line (newline, two spaces, the code,
  // four spaces), so a digit elsewhere in the text does not satisfy it.
  for (const char* code : {"\n  0    ", "\n  1    ", "\n  2    "}) {
    EXPECT_NE(run.out.find(code), std::string::npos) << code;
  }
  EXPECT_NE(run.out.find("130  stopped by SIGINT"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("143  stopped by SIGTERM"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("软件说明"), std::string::npos);
}

TEST(CommandLine, VersionPrintsTheVersion) {
  const ProgramResult run = RunQuelloraDl({"--version"}, "");
  EXPECT_EQ(run.exitCode, 0);
  // rfind from position 0 checks only that the output starts with the program name and a space.
  EXPECT_EQ(run.out.rfind("quellora-dl ", 0), 0u) << run.out;
  EXPECT_EQ(run.out.find("软件说明"), std::string::npos);
}

// The origins cover a missing scheme, a non-http scheme, no host, no URL at all, a query part and
// an empty value. Input is supplied, but stdout must stay empty, so the banner is never printed.
TEST(CommandLine, BadOriginEndsWithUsageCodeBeforeTheDialogue) {
  for (const char* origin :
       {"127.0.0.1:8730", "ftp://127.0.0.1", "http://", "not a url", "http://127.0.0.1/?q=1", ""}) {
    const ProgramResult run = RunQuelloraDl({"--origin", origin}, "x\n1\n1\n");
    EXPECT_EQ(run.exitCode, 2) << origin;
    EXPECT_EQ(run.out, "") << origin;
    EXPECT_NE(run.err.find("--origin"), std::string::npos) << origin;
  }
}

TEST(CommandLine, UnknownOptionOrStrayArgumentIsAUsageError) {
  EXPECT_EQ(RunQuelloraDl({"--bogus"}, "").exitCode, 2);
  EXPECT_EQ(RunQuelloraDl({"stray"}, "").exitCode, 2);
  // An option with no value after it is a usage error, the same as an unknown option.
  EXPECT_EQ(RunQuelloraDl({"--origin"}, "").exitCode, 2);
}

// A regular file named "file" blocks both the folder itself and any folder below it.
TEST(CommandLine, OutputFolderThatCannotBeCreatedEndsWithUsageCode) {
  ScratchFolder scratch;
  WriteWholeFile(scratch.path() / "file", "x");
  for (const auto& folder : {scratch.path() / "file", scratch.path() / "file" / "sub"}) {
    const ProgramResult run = RunQuelloraDl({"--output-dir", folder.string()}, "\n\n\n");
    EXPECT_EQ(run.exitCode, 2) << folder;
    EXPECT_EQ(run.out, "") << folder;
    EXPECT_NE(run.err.find("output folder"), std::string::npos) << run.err;
  }
}

// RunProgram is called directly so the working directory can be set. The relative "made/here" must
// appear two levels below the scratch folder, which shows it is resolved against that folder.
TEST(CommandLine, MissingOutputFolderIsCreatedRelativeToTheStartFolder) {
  ScratchFolder scratch;
  ProgramOptions options;
  options.arguments = {"--output-dir", "made/here"};
  options.input = "\n\n\n";
  options.workingDirectory = scratch.path().string();
  // The environment is replaced by this one entry for the run.
  options.environment = {"LANG=C.UTF-8"};
  const ProgramResult run = RunProgram(BinDir() + "/quellora-dl", options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "made" / "here"));
}

}  // namespace
}  // namespace quellora::testing
