/*
 * Workers record titles and results by track index under one mutex and wake every waiter. The
 * owner takes them strictly in index order through Next, and next_ moves on only when a result is
 * taken. headed_ keeps a heading from being sent twice for one index. WaitForRoom holds workers
 * back until they are near next_, and TakeReady drains finished results without waiting.
 */
#include "run_board.h"

#include <utility>

#include "runtime/interrupt.h"

namespace quellora {

void RunBoard::Title(std::size_t index, const TrackTitle& title) {
  {
    std::lock_guard lock(mutex_);
    // An index past the board's end is ignored; only Add grows the board.
    if (index < titles_.size()) titles_[index] = title;
  }
  changed_.notify_all();
}

void RunBoard::Finish(std::size_t index, TrackResult result) {
  {
    std::lock_guard lock(mutex_);
    if (index < results_.size()) results_[index].emplace(std::move(result));
  }
  changed_.notify_all();
}

void RunBoard::Add(std::size_t count) {
  {
    std::lock_guard lock(mutex_);
    titles_.resize(titles_.size() + count);
    results_.resize(results_.size() + count);
  }
  changed_.notify_all();
}

void RunBoard::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

RunBoard::News RunBoard::Next(bool headings) {
  std::unique_lock lock(mutex_);
  const auto added = [&] { return next_ < results_.size(); };
  const auto headingDue = [&] { return headings && headed_ != next_ && titles_[next_]; };
  // news is false when an interrupt ended the wait before the predicate held.
  const bool news = changed_.wait(lock, InterruptToken(), [&] {
    if (!added()) return closed_;
    return results_[next_].has_value() || headingDue();
  });
  News out;
  if (!added()) {
    // Closed with every track taken; else interrupted while waiting for more tracks.
    if (!news) out.kind = News::Kind::kInterrupted;
    return out;
  }
  out.index = next_;
  if (results_[next_]) {
    out.kind = News::Kind::kResult;
    out.result = std::move(results_[next_]);
    results_[next_].reset();
    ++next_;
    changed_.notify_all();  // a worker may wait for room
    return out;
  }
  // Setting headed_ to next_ stops this index from getting its heading again until next_ moves on.
  if (news && headingDue()) {
    out.kind = News::Kind::kHeading;
    out.title = *titles_[next_];
    headed_ = next_;
    return out;
  }
  out.kind = News::Kind::kInterrupted;
  return out;
}

bool RunBoard::WaitForRoom(std::size_t index, std::size_t ahead) {
  std::unique_lock lock(mutex_);
  // For example, with next_ at 5 and ahead at 2, tracks 5 and 6 pass and track 7 waits until the
  // owner takes track 5.
  return changed_.wait(lock, InterruptToken(), [&] { return index < next_ + ahead; });
}

std::vector<std::pair<std::size_t, TrackResult>> RunBoard::TakeReady() {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::size_t, TrackResult>> ready;
  while (next_ < results_.size() && results_[next_]) {
    ready.emplace_back(next_, std::move(*results_[next_]));
    results_[next_].reset();
    ++next_;
  }
  return ready;
}

}  // namespace quellora
