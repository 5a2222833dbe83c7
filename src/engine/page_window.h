// The pages of one list read ahead of the reader: up to a number of them on their way at once,
// their answers handed over in page order.
#pragma once

#include <deque>
#include <functional>
#include <future>
#include <string>

#include "engine/page_reader.h"

namespace quellora {

class PageWindow {
 public:
  /// Pages 1..last, page p at address(p). With width 1 each page is fetched on the calling
  /// thread when it is asked for, so nothing is requested ahead; with a larger width up to width
  /// pages are fetched at once on threads of their own (fetch must allow that), in page order.
  PageWindow(const PageFetcher& fetch, std::function<std::string(int)> address, int last,
             int width);
  /// Waits for the fetches still on their way; their answers are dropped.
  ~PageWindow();
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  /// The answer for the next page in order (1 first), waiting for it. No new page is started
  /// once the run is being stopped.
  PageRead Next();

 private:
  void StartAhead();

  const PageFetcher& fetch_;
  std::function<std::string(int)> address_;
  int last_;
  int width_;
  int nextToRead_ = 1;
  int nextToStart_ = 1;
  std::deque<std::future<PageRead>> ahead_;
};

}  // namespace quellora
