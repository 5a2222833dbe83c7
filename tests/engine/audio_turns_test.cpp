// Turns at the audio downloads come in track order, a few at a time; the planned names count the
// earlier tracks of the same title.
#include "engine/audio_turns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "engine/safe_name.h"
#include "engine/track_names.h"

namespace quellora {
namespace {

// A track's place as the default template gives it: the folder and the safe title.
TrackPlace At(const std::filesystem::path& folder, const std::string& title,
              const std::string& id) {
  return {folder, SafeName(title, id)};
}

using namespace std::chrono_literals;

TEST(AudioTurns, ALaterTrackWaitsForEveryEarlierOne) {
  AudioTurns turns(3, 2);
  auto second = std::async(std::launch::async, [&] { return turns.Acquire(1); });
  EXPECT_EQ(second.wait_for(150ms), std::future_status::timeout);
  EXPECT_TRUE(turns.Acquire(0));
  EXPECT_TRUE(second.get());
}

TEST(AudioTurns, NoMoreAtOnceThanSlotsAndAPassFreesTheOrder) {
  AudioTurns turns(4, 2);
  EXPECT_TRUE(turns.Acquire(0));
  turns.Pass(1);  // track 1 needs no download
  EXPECT_TRUE(turns.Acquire(2));
  auto fourth = std::async(std::launch::async, [&] { return turns.Acquire(3); });
  EXPECT_EQ(fourth.wait_for(150ms), std::future_status::timeout);  // both slots taken
  turns.Release();
  EXPECT_TRUE(fourth.get());
}

TEST(TrackNames, TracksOfOneTitleInOneFolderAreNumberedInTrackOrder) {
  TrackNames names(4);
  // Track 2 asks first: it waits until tracks 0 and 1 are known.
  auto third = std::async(std::launch::async, [&] { return names.Plan(2, At("/a", "Same", "3")); });
  EXPECT_EQ(third.wait_for(150ms), std::future_status::timeout);
  EXPECT_EQ(names.Plan(0, At("/a", "Same", "1")), std::filesystem::path("/a/Same.MP3"));
  names.NoName(1);  // its description did not arrive: it takes no name
  EXPECT_EQ(third.get(), std::filesystem::path("/a/Same (2).MP3"));
  // Another folder counts on its own.
  EXPECT_EQ(names.Plan(3, At("/b", "Same", "4")), std::filesystem::path("/b/Same.MP3"));
}

}  // namespace
}  // namespace quellora
