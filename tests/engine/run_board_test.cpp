// The owner's side of a run: titles and results taken in track order, each heading told once,
// and an interrupt that ends the wait at once.
#include "engine/run_board.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

#include "support/interrupt_reset.h"

namespace quellora {
namespace {

using Kind = RunBoard::News::Kind;

TrackResult Result(const char* id) {
  TrackResult result;
  result.trackId = id;
  return result;
}

class RunBoardTest : public testing::InterruptReset {};

TEST_F(RunBoardTest, GivesEachHeadingOnceThenTheResultsInTrackOrder) {
  RunBoard board(3);
  board.Finish(1, Result("b"));  // a later track finishes first
  board.Title(0, TrackTitle::Of("A"));
  RunBoard::News news = board.Next(true);
  EXPECT_EQ(news.kind, Kind::kHeading);
  EXPECT_EQ(news.index, 0u);
  EXPECT_EQ(news.title.text, "A");
  board.Title(0, TrackTitle::Of("A"));  // told again: no second heading
  board.Finish(0, Result("a"));
  news = board.Next(true);
  ASSERT_EQ(news.kind, Kind::kResult);
  EXPECT_EQ(news.result->trackId, "a");
  news = board.Next(true);
  ASSERT_EQ(news.kind, Kind::kResult);  // ready already: no heading first
  EXPECT_EQ(news.result->trackId, "b");
  board.Finish(2, Result("c"));
  EXPECT_EQ(board.Next(true).kind, Kind::kResult);
  EXPECT_EQ(board.Next(true).kind, Kind::kDone);
}

TEST_F(RunBoardTest, WithoutHeadingsTitlesDoNotWakeTheOwner) {
  RunBoard board(1);
  board.Title(0, TrackTitle::Of("A"));
  std::future<RunBoard::News> next =
      std::async(std::launch::async, [&] { return board.Next(false); });
  EXPECT_EQ(next.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  board.Finish(0, Result("a"));
  EXPECT_EQ(next.get().kind, Kind::kResult);
}

TEST_F(RunBoardTest, AWorkerOnAnotherThreadWakesTheOwner) {
  RunBoard board(2);
  std::thread worker([&] {
    board.Finish(1, Result("b"));
    board.Finish(0, Result("a"));
  });
  EXPECT_EQ(board.Next(false).result->trackId, "a");
  EXPECT_EQ(board.Next(false).result->trackId, "b");
  worker.join();
}

TEST_F(RunBoardTest, AnInterruptEndsTheWaitAndLeavesTheReadyPrefix) {
  RunBoard board(3);
  board.Finish(1, Result("b"));
  std::future<RunBoard::News> next =
      std::async(std::launch::async, [&] { return board.Next(true); });
  SetInterruptSignal(SIGINT);
  EXPECT_EQ(next.get().kind, Kind::kInterrupted);
  // The tracks in flight end after the interrupt; the owner then takes what is ready, in order.
  board.Finish(0, Result("a"));
  const auto ready = board.TakeReady();
  ASSERT_EQ(ready.size(), 2u);
  EXPECT_EQ(ready[0].first, 0u);
  EXPECT_EQ(ready[1].second.trackId, "b");
}

}  // namespace
}  // namespace quellora
