// The events file as a file: one line per event, and a write that fails is kept for the run to
// report, once, instead of being lost.
#include "present/event_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/scratch_folder.h"

namespace quellora {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;

TEST(EventLog, WritesOneLinePerEventAndNoFailure) {
  ScratchFolder folder;
  const std::filesystem::path file = folder.path() / "events.jsonl";
  std::string error;
  const auto log = EventLog::Create(file, error);
  ASSERT_TRUE(log) << error;
  log->AlbumsListed({});
  log->ProcessEnded(0);
  const std::string lines = ReadWholeFile(file);
  EXPECT_NE(lines.find("\"type\":\"albums_listed\""), std::string::npos) << lines;
  EXPECT_NE(lines.find("\"type\":\"run_ended\""), std::string::npos) << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
  EXPECT_EQ(log->Failure(), "");
}

// A process runs one download per album it was given: the closing line counts them all.
TEST(EventLog, TheClosingEventAddsTheTalliesOfEveryRun) {
  ScratchFolder folder;
  const std::filesystem::path file = folder.path() / "events.jsonl";
  std::string error;
  const auto log = EventLog::Create(file, error);
  ASSERT_TRUE(log) << error;
  log->RunEnded({2, 1, 0});
  log->RunEnded({3, 0, 4});
  log->ProcessEnded(1);
  const std::string lines = ReadWholeFile(file);
  EXPECT_NE(lines.find(R"("saved":5,"failed":1,"skipped":4,"exit_code":1})"), std::string::npos)
      << lines;
}

TEST(EventLog, AFailedWriteIsKeptAsOneMessageNamingTheFileAndTheReason) {
  std::string error;
  const auto log = EventLog::Create("/dev/full", error);
  ASSERT_TRUE(log) << error;
  EXPECT_EQ(log->Failure(), "");
  const std::string full = "cannot write the events file \"/dev/full\": No space left on device";
  log->AlbumsListed({});
  EXPECT_EQ(log->Failure(), full);
  log->AlbumChosen({1, "A", "", 3});
  log->ProcessEnded(5);
  EXPECT_EQ(log->Failure(), full);
}

TEST(EventLog, OneThatCannotBeOpenedSaysWhy) {
  ScratchFolder folder;
  std::string error;
  EXPECT_FALSE(EventLog::Create(folder.path() / "missing" / "events.jsonl", error));
  EXPECT_NE(error.find("cannot write the events file"), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace quellora
