/*
 * A process-wide fan-out observer: DownloadObservers hands out one static ObserverList that
 * forwards each event to every registered observer in the order they were added.
 * AddDownloadObserver stores only the address, so an added observer must stay alive until
 * ClearDownloadObservers drops them all. Adding the same observer twice makes it hear each event
 * twice. With none registered every event does nothing and WantsWholeLines answers false.
 */
#include "app/download_observer.h"

#include <vector>

#include "observer_list.h"

namespace quellora {
namespace {

class ObserverList final : public DownloadObserver {
 public:
  std::vector<DownloadObserver*> observers;

  void RunStarted(std::size_t count) override {
    for (DownloadObserver* o : observers) o->RunStarted(count);
  }
  void TrackStarted(std::size_t index, const Text& trackId) override {
    for (DownloadObserver* o : observers) o->TrackStarted(index, trackId);
  }
  void TrackTitled(std::size_t index, const Text& title) override {
    for (DownloadObserver* o : observers) o->TrackTitled(index, title);
  }
  void TrackProgress(std::size_t index, std::int64_t bytes, std::int64_t total) override {
    for (DownloadObserver* o : observers) o->TrackProgress(index, bytes, total);
  }
  void TrackEnded(std::size_t index, const TrackEnd& end) override {
    for (DownloadObserver* o : observers) o->TrackEnded(index, end);
  }
  void BeforeConsoleWrite() override {
    for (DownloadObserver* o : observers) o->BeforeConsoleWrite();
  }
  void AfterConsoleWrite() override {
    for (DownloadObserver* o : observers) o->AfterConsoleWrite();
  }
  // One observer wanting whole lines is enough for the whole list to want them.
  bool WantsWholeLines() const override {
    for (const DownloadObserver* o : observers) {
      if (o->WantsWholeLines()) return true;
    }
    return false;
  }
  void RunEnded(int saved, int failed, int skipped) override {
    for (DownloadObserver* o : observers) o->RunEnded(saved, failed, skipped);
  }
};

// A function-local static, created on first use and shared by every caller.
ObserverList& List() {
  static ObserverList list;
  return list;
}

}  // namespace

DownloadObserver& DownloadObservers() {
  return List();
}

void AddDownloadObserver(DownloadObserver& observer) {
  List().observers.push_back(&observer);
}

void ClearDownloadObservers() {
  List().observers.clear();
}

}  // namespace quellora
