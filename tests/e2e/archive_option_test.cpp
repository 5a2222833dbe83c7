// --archive and --skip-existing on the built program: the archive is opened before the dialogue,
// a file that is no archive ends the run with exit code 2 and stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

namespace fs = std::filesystem;

TEST(ArchiveOption, FileThatIsNoArchiveEndsTheRunBeforeTheDialogueAndStaysAsItWas) {
  const std::string textFile = "track list\n" + std::string(300, 'x') + "\n";
  const std::string sqliteLookalike = std::string("SQLite format 3\0", 16) + std::string(200, 'z');
  for (const std::string& bytes : {textFile, sqliteLookalike}) {
    AlbumSite site;
    ScratchFolder scratch;
    WriteWholeFile(scratch.path() / "notes.txt", bytes);
    ProgramOptions options;
    // A relative name counts from the folder the program is started in.
    options.arguments = {"--origin", site.Origin(), "--archive", "notes.txt", "--skip-existing"};
    options.input = "a\n1\n1\n";
    options.workingDirectory = scratch.path().string();
    const ProgramResult run = RunQuelloraDl(options);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("quellora-dl: the archive \"" + (scratch.path() / "notes.txt").string() +
                           "\" cannot be used: it is"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(site.Targets().empty());
    EXPECT_EQ(ReadWholeFile(scratch.path() / "notes.txt"), bytes);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch.path())) ++entries;
    EXPECT_EQ(entries, 1);
  }
}

TEST(ArchiveOption, MissingArchiveIsCreatedAndTheDialogueRuns) {
  AlbumSite site;
  ScratchFolder scratch;
  const fs::path file = scratch.path() / "archive.sqlite";
  const ProgramResult run = RunQuelloraDl(
      {"--origin", site.Origin(), "--archive", file.string(), "--skip-existing"}, "\n\n\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, BannerAndNamePrompt());
  EXPECT_EQ(run.err, "");
  const std::string bytes = ReadWholeFile(file);
  ASSERT_GE(bytes.size(), 100u);
  EXPECT_EQ(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(bytes.substr(68, 4), "QLDA");  // the archive's application id
}

TEST(ArchiveOption, HelpNamesArchiveAndSkipExisting) {
  const ProgramResult run = RunQuelloraDl({"--help"}, "");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("--archive FILE"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("--skip-existing"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace quellora::testing
