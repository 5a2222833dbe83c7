#include "page_window.h"

#include <utility>

#include "runtime/interrupt.h"

namespace quellora {

PageWindow::PageWindow(const PageFetcher& fetch, std::function<std::string(int)> address, int last,
                       int width)
    : fetch_(fetch), address_(std::move(address)), last_(last), width_(width < 1 ? 1 : width) {}

PageWindow::~PageWindow() {
  for (auto& page : ahead_) page.wait();
}

void PageWindow::StartAhead() {
  // The fetching threads leave SIGINT and SIGTERM to the main thread, as the workers do.
  const InterruptsBlocked blocked;
  while (static_cast<int>(ahead_.size()) < width_ && nextToStart_ <= last_ && !Interrupted()) {
    ahead_.push_back(std::async(
        std::launch::async, [this, address = address_(nextToStart_)] { return fetch_(address); }));
    ++nextToStart_;
  }
}

PageRead PageWindow::Next() {
  const int page = nextToRead_++;
  if (width_ == 1) return fetch_(address_(page));
  StartAhead();
  if (ahead_.empty()) {  // stopped before this page was started: it is read as an interrupted one
    nextToStart_ = page + 1;
    return fetch_(address_(page));
  }
  // The next page is started when the one after this is asked for, so once this page ends the
  // list at most width - 1 pages past it have been asked for.
  PageRead read = ahead_.front().get();
  ahead_.pop_front();
  return read;
}

}  // namespace quellora
