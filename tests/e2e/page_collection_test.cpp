// The pages of an album's track list: with several jobs they are fetched at once, yet the
// transcript, the track order and the files are those of a one-page-at-a-time run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/album_site.h"
#include "support/quellora_dl.h"
#include "support/scratch_folder.h"

namespace quellora::testing {
namespace {

constexpr int kSafetyLimitSeconds = 120;
constexpr int kCountedPages = 6;  // data-page='1' .. '6' in the bar, then a page number of 8
constexpr int kTracksPerPage = 2;

// Counts the page requests inside the server at once. When holding, the first four wait (with a
// deadline) until all four are inside, then answer highest page first.
class PageGate {
 public:
  explicit PageGate(bool hold) : hold_(hold) {}

  void Enter(int page) {
    std::unique_lock lock(mutex_);
    inside_.insert(page);
    peak_ = std::max(peak_, static_cast<int>(inside_.size()));
    ++arrived_;
    changed_.notify_all();
    if (hold_) {
      changed_.wait_for(lock, std::chrono::seconds(10),
                        [&] { return arrived_ >= 4 && page == *inside_.rbegin(); });
    }
    inside_.erase(page);
    changed_.notify_all();
  }
  int Peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
  }

 private:
  const bool hold_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::set<int> inside_;
  int arrived_ = 0;
  int peak_ = 0;
};

std::string TrackId(int page, int slot) {
  return std::to_string(page * 10 + slot);
}

// An album of kCountedPages counted pages and one page past them (7) with tracks; page 8, which
// the bar also names, is empty and ends the list.
void ScriptAlbum(AlbumSite& site, PageGate& gate) {
  site.Set("/search/a", SearchPage({{"/u1/album/7", "A", "P"}}));
  std::string bar;
  for (int p = 1; p <= kCountedPages; ++p) bar += "<a data-page='" + std::to_string(p) + "'></a>";
  bar += "<a data-page='8'></a>";
  site.Set("/u1/album/7", AlbumPage(bar, {}));
  for (int page = 1; page <= 8; ++page) {
    std::vector<std::string> hrefs;
    for (int slot = 1; page < 8 && slot <= kTracksPerPage; ++slot) {
      const std::string id = TrackId(page, slot);
      hrefs.push_back("/u1/sound/" + id);
      site.Set("/tracks/" + id + ".json",
               TrackJson(site.Origin() + "/audio/" + id + ".mp3", "A", "Track " + id),
               "application/json; charset=utf-8");
      site.Set("/audio/" + id + ".mp3", AudioBytes(300, static_cast<unsigned>(page * 10 + slot)),
               "audio/mpeg");
    }
    SiteAnswer answer;
    answer.body = AlbumPage("", hrefs);
    answer.before = [&gate, page] { gate.Enter(page); };
    site.Set("/u1/album/7?page=" + std::to_string(page), std::move(answer));
  }
}

struct PagedRun {
  ProgramResult result;
  std::vector<std::string> files;
  std::vector<std::string> contents;
  int peak = 0;
  std::vector<std::string> pageTargets;
};

PagedRun RunWithJobs(int jobs) {
  PageGate gate(jobs > 1);  // outlives the server whose handlers use it
  AlbumSite site;
  ScriptAlbum(site, gate);
  ScratchFolder out;
  ProgramOptions options;
  options.arguments = {"--origin", site.Origin(),        "--output-dir", out.path().string(),
                       "--jobs",   std::to_string(jobs), "--retries",    "0"};
  options.input = "a\n1\n1\n";
  PagedRun run;
  run.result = RunQuelloraDl(options, kSafetyLimitSeconds);
  run.files = FilesBelow(out.path());
  for (const std::string& file : run.files)
    run.contents.push_back(ReadWholeFile(out.path() / file));
  run.peak = gate.Peak();
  for (const std::string& target : site.Targets()) {
    if (target.find("?page=") != std::string::npos) run.pageTargets.push_back(target);
  }
  return run;
}

TEST(PagesAtOnce, FourJobsFetchFourPagesAtOnceAndSaveWhatOneJobSaves) {
  const PagedRun one = RunWithJobs(1);
  const PagedRun four = RunWithJobs(4);
  ASSERT_EQ(one.result.exitCode, 0) << one.result.err;
  ASSERT_EQ(four.result.exitCode, 0) << four.result.err;
  const int tracks = (kCountedPages + 1) * kTracksPerPage;
  EXPECT_NE(one.result.out.find(CountsAndModePrompt(tracks)), std::string::npos);
  EXPECT_EQ(four.result.out, one.result.out);
  EXPECT_EQ(four.files, one.files);
  EXPECT_EQ(four.contents, one.contents);
  EXPECT_EQ(one.files.size(), static_cast<std::size_t>(tracks));
  // One job asks for the pages one after the other, up to the empty one that ends the list.
  std::vector<std::string> inOrder;
  for (int p = 1; p <= 8; ++p) inOrder.push_back("/u1/album/7?page=" + std::to_string(p));
  EXPECT_EQ(one.pageTargets, inOrder);
  EXPECT_EQ(one.peak, 1);
  EXPECT_EQ(four.peak, 4);
  // Four jobs ask for each of those pages once, and nothing past the bar's last page.
  std::vector<std::string> asked = four.pageTargets;
  std::sort(asked.begin(), asked.end());
  std::sort(inOrder.begin(), inOrder.end());
  EXPECT_EQ(asked, inOrder);
}

}  // namespace
}  // namespace quellora::testing
