// The pieces of a run whose tracks are added while it goes on: the board, the audio turns and the
// planned names take tracks added after the start; the owner waits for more tracks until the
// board is closed, or until an interrupt; the workers' observer calls are kept until released.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "call_log.h"
#include "engine/audio_turns.h"
#include "engine/held_observer.h"
#include "engine/run_board.h"
#include "engine/track_names.h"
#include "support/interrupt_reset.h"

namespace quellora {
namespace {

using Kind = RunBoard::News::Kind;
using namespace std::chrono_literals;

// Long enough for any machine; a test that fails ends instead of hanging.
constexpr auto kFallback = 30s;

TrackResult Result(const char* id) {
  TrackResult result;
  result.trackId = id;
  return result;
}

class GrowingRun : public testing::InterruptReset {};

TEST_F(GrowingRun, AnOpenBoardWaitsForTracksAddedLaterUntilItIsClosed) {
  RunBoard board(0, true);
  std::thread worker([&] {
    board.Add(1);
    board.Finish(0, Result("a"));
    board.Add(2);
    board.Finish(2, Result("c"));
    board.Finish(1, Result("b"));
    board.Close();
  });
  std::vector<std::string> taken;
  for (RunBoard::News news = board.Next(false); news.kind == Kind::kResult;
       news = board.Next(false)) {
    taken.push_back(news.result->trackId);
  }
  worker.join();
  EXPECT_EQ(taken, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(board.Next(false).kind, Kind::kDone);
}

TEST_F(GrowingRun, BoardEndsAsTheirListDoes) {
  struct Case {
    const char* name;
    bool open;
    bool close;
    Kind first;
  };
  for (const Case& c : {Case{"closed empty", false, false, Kind::kDone},
                        Case{"open, then closed empty", true, true, Kind::kDone}}) {
    RunBoard board(0, c.open);
    if (c.close) board.Close();
    EXPECT_EQ(board.Next(true).kind, c.first) << c.name;
  }
}

TEST_F(GrowingRun, AnInterruptEndsTheOwnersWaitForMoreTracks) {
  RunBoard board(0, true);
  board.Add(1);
  board.Finish(0, Result("a"));
  EXPECT_EQ(board.Next(true).kind, Kind::kResult);
  std::future<RunBoard::News> next =
      std::async(std::launch::async, [&] { return board.Next(true); });
  SetInterruptSignal(SIGINT);
  ASSERT_EQ(next.wait_for(kFallback), std::future_status::ready);
  EXPECT_EQ(next.get().kind, Kind::kInterrupted);
  EXPECT_TRUE(board.TakeReady().empty());
}

TEST_F(GrowingRun, AWorkerFarAheadOfTheOwnerWaitsForRoomOrAnInterrupt) {
  RunBoard board(0, true);
  board.Add(4);
  EXPECT_TRUE(board.WaitForRoom(0, 2));
  EXPECT_TRUE(board.WaitForRoom(1, 2));
  std::future<bool> third = std::async(std::launch::async, [&] { return board.WaitForRoom(2, 2); });
  board.Finish(0, Result("a"));
  EXPECT_EQ(board.Next(false).kind, Kind::kResult);  // the owner takes track 0: room for track 2
  ASSERT_EQ(third.wait_for(kFallback), std::future_status::ready);
  EXPECT_TRUE(third.get());
  std::future<bool> fourth =
      std::async(std::launch::async, [&] { return board.WaitForRoom(3, 2); });
  SetInterruptSignal(SIGINT);
  ASSERT_EQ(fourth.wait_for(kFallback), std::future_status::ready);
  EXPECT_FALSE(fourth.get());
}

TEST_F(GrowingRun, AudioTurnsGoOnInTrackOrderOverAddedTracks) {
  AudioTurns turns(1, 1);
  ASSERT_TRUE(turns.Acquire(0));
  turns.Add(2);
  turns.Pass(1);  // an added track that needs no download gives its turn up
  std::future<bool> third = std::async(std::launch::async, [&] { return turns.Acquire(2); });
  turns.Release();
  ASSERT_EQ(third.wait_for(kFallback), std::future_status::ready);
  EXPECT_TRUE(third.get());
  // A track added behind a held slot waits for it, and an interrupt ends that wait.
  turns.Add(1);
  std::future<bool> fourth = std::async(std::launch::async, [&] { return turns.Acquire(3); });
  SetInterruptSignal(SIGINT);
  ASSERT_EQ(fourth.wait_for(kFallback), std::future_status::ready);
  EXPECT_FALSE(fourth.get());
}

TEST_F(GrowingRun, PlannedNamesCountEarlierTracksAcrossAdds) {
  const TrackPlace same{"/a", "Same"};
  TrackNames names(1);
  EXPECT_EQ(names.Plan(0, same), std::filesystem::path("/a/Same.MP3"));
  EXPECT_EQ(names.Plan(1, same), std::nullopt);  // not added yet
  names.Add(2);
  // Track 2 waits for track 1; meanwhile many more tracks are added, which moves the list.
  auto third = std::async(std::launch::async, [&] { return names.Plan(2, same); });
  names.Add(1000);
  EXPECT_EQ(names.Plan(1, same), std::filesystem::path("/a/Same (2).MP3"));
  ASSERT_EQ(third.wait_for(kFallback), std::future_status::ready);
  EXPECT_EQ(third.get(), std::filesystem::path("/a/Same (3).MP3"));
}

// Writes each worker call it hears as a line, titles and progress too.
class WorkerCallLog : public testing::CallLog {
 public:
  void TrackTitled(std::size_t index, const TrackTitle& title) override {
    Log("titled " + std::to_string(index) + " " + title.utf8);
  }
  void TrackProgress(std::size_t index, std::int64_t bytes, std::int64_t total) override {
    Log("progress " + std::to_string(index) + " " + std::to_string(bytes) + "/" +
        std::to_string(total));
  }
};

TEST_F(GrowingRun, HeldCallsWaitForReleaseInTheirOrderWithOnlyTheLatestProgress) {
  WorkerCallLog log;
  HeldObserver held(log);
  held.TrackStarted(0, "a", {});
  held.TrackTitled(0, TrackTitle::Of("A"));
  held.TrackProgress(0, 10, 100);
  held.TrackStarted(1, "b", {});
  held.TrackProgress(0, 50, 100);
  EXPECT_TRUE(log.Lines().empty());
  log.RunStarted({1, 2});
  held.Release();
  held.TrackProgress(1, 5, -1);  // after the release: straight through
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"run 1 2", "started 0 a", "titled 0 A", "progress 0 50/100",
                                      "started 1 b", "progress 1 5/-1"}));
}

}  // namespace
}  // namespace quellora
