/*
 * Sends each download event on to every observer in observers_, with the same arguments, in the
 * list's order. TrackTitle holds a title both as program text and in UTF-8.
 */
#include "engine/download_observer.h"

#include "runtime/codepage.h"

namespace quellora {

TrackTitle TrackTitle::Of(const Text& text) {
  // Both forms come from one text, so they always name the same title.
  return {text, ToUtf8(text)};
}

void ObserverList::AlbumsListed(const std::vector<AlbumListing>& albums) {
  // Observers are called one after another on the calling thread, and each returns before the next
  // is told. A slow observer therefore delays the rest and the caller.
  for (DownloadObserver* o : observers_) o->AlbumsListed(albums);
}
void ObserverList::AlbumChosen(const ChosenAlbum& album) {
  for (DownloadObserver* o : observers_) o->AlbumChosen(album);
}
void ObserverList::RunStarted(const std::vector<int>& positions) {
  for (DownloadObserver* o : observers_) o->RunStarted(positions);
}
void ObserverList::TrackStarted(std::size_t index, const Text& trackId,
                                std::chrono::system_clock::time_point at) {
  for (DownloadObserver* o : observers_) o->TrackStarted(index, trackId, at);
}
void ObserverList::TrackTitled(std::size_t index, const TrackTitle& title) {
  for (DownloadObserver* o : observers_) o->TrackTitled(index, title);
}
void ObserverList::TrackProgress(std::size_t index, std::int64_t bytes, std::int64_t total) {
  for (DownloadObserver* o : observers_) o->TrackProgress(index, bytes, total);
}
void ObserverList::TrackHeading(std::size_t index, const TrackTitle& title) {
  for (DownloadObserver* o : observers_) o->TrackHeading(index, title);
}
// The TrackEnd is passed by reference, so every observer reads the same end.
void ObserverList::TrackEnded(std::size_t index, const TrackEnd& end) {
  for (DownloadObserver* o : observers_) o->TrackEnded(index, end);
}
void ObserverList::RunEnded(const DownloadTally& tally) {
  for (DownloadObserver* o : observers_) o->RunEnded(tally);
}

}  // namespace quellora
