#include "engine/track_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/run_board.h"
#include "engine/safe_name.h"
#include "runtime/codepage.h"
#include "runtime/pending_file.h"
#include "runtime/worker_pool.h"
#include "support/scratch_folder.h"

namespace quellora {
namespace {

namespace fs = std::filesystem;

const fs::path kFolder = "/music/Album";

// A track's place as the default template gives it: the folder and the safe title.
TrackPlace At(const std::filesystem::path& folder, const std::string& title,
              const std::string& id) {
  return {folder, SafeName(title, id)};
}

TEST(TrackNames, DuplicatesAreNumberedInTheOrderTheyAreSaved) {
  TrackNames names;
  std::vector<fs::path> given;
  for (int i = 0; i < 3; ++i) {
    given.push_back(names.Assign(At(kFolder, "Intro", "7")));
    names.Saved(given.back());
  }
  EXPECT_EQ(given, (std::vector<fs::path>{kFolder / "Intro.MP3", kFolder / "Intro (2).MP3",
                                          kFolder / "Intro (3).MP3"}));
}

TEST(TrackNames, AFailedTrackTakesNoName) {
  TrackNames names;
  names.Saved(names.Assign(At(kFolder, "Intro", "1")));
  // The second "Intro" fails: it is given a name but never saved.
  EXPECT_EQ(names.Assign(At(kFolder, "Intro", "2")), kFolder / "Intro (2).MP3");
  EXPECT_EQ(names.Assign(At(kFolder, "Intro", "3")), kFolder / "Intro (2).MP3");
}

TEST(TrackNames, TheNameIsTheSafeTitleOrTheId) {
  TrackNames names;
  EXPECT_EQ(names.Assign(At(kFolder, "", "42")), kFolder / "42.MP3");
  EXPECT_EQ(names.Assign(At(kFolder, "a/b", "42")), kFolder / "a_b.MP3");
  EXPECT_EQ(names.Assign(At(kFolder, "三国", "1")), kFolder / "三国.MP3");
}

TEST(TrackNames, NumberingIsPerPath) {
  TrackNames names;
  names.Saved(names.Assign(At(kFolder, "Intro", "1")));
  EXPECT_EQ(names.Assign(At("/music/Other", "Intro", "2")), fs::path("/music/Other/Intro.MP3"));
  EXPECT_EQ(names.Assign(At(kFolder, "Outro", "3")), kFolder / "Outro.MP3");
  // An empty title uses the id, which can meet a title of the same text.
  names.Saved(names.Assign(At(kFolder, "", "Outro")));
  EXPECT_EQ(names.Assign(At(kFolder, "Outro", "4")), kFolder / "Outro (2).MP3");
}

// The pieces together as the concurrent download uses them: workers fill pending files in any
// order, the owner names and commits them in track order. The files must be those of a
// sequential run.

TEST(TrackNames, CommittingInTrackOrderGivesTheSequentialNames) {
  testing::ScratchFolder scratch;
  const std::vector<std::string> titles = {"A", "B", "A", "A", "A", ""};
  const std::vector<bool> fails = {false, false, false, true, false, false};
  RunBoard board(titles.size());
  {
    WorkerPool pool(4);
    // Later tracks finish first: each waits a little less than the one before.
    for (std::size_t i = 0; i < titles.size(); ++i) {
      ASSERT_TRUE(pool.Submit([&, i] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * (titles.size() - i)));
        TrackResult done;
        if (!fails[i]) {
          done.audio.emplace(scratch.path());
          testing::WriteWholeFile(done.audio->path(), "track " + std::to_string(i));
        }
        board.Finish(i, std::move(done));
      }));
    }
    TrackNames names;
    for (;;) {
      RunBoard::News news = board.Next(false);
      if (news.kind == RunBoard::News::Kind::kDone) break;
      ASSERT_EQ(news.kind, RunBoard::News::Kind::kResult);
      const std::size_t index = news.index;
      if (!news.result->audio) continue;
      const fs::path name = names.Assign(At(scratch.path(), titles[index], std::to_string(index)));
      ASSERT_TRUE(news.result->audio->CommitAs(name));
      names.Saved(name);
    }
  }
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(scratch.path())) {
    files.push_back(entry.path().filename().string() + "=" + testing::ReadWholeFile(entry.path()));
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"5.MP3=track 5", "A (2).MP3=track 2", "A (3).MP3=track 4",
                                      "A.MP3=track 0", "B.MP3=track 1"}));
}

}  // namespace
}  // namespace quellora
