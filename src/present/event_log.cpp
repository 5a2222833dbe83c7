/*
 * Implements the events log. Each observer call builds a line stamped with the current time,
 * except a track start, which uses its own moment. The line goes to Write, which appends it under
 * the mutex until the first failed write stops all later ones. RunStarted and RunEnded only record
 * state: the map from run indices to album positions, and the tally summed across runs that
 * ProcessEnded writes as the closing event.
 */
#include "present/event_log.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "event_lines.h"
#include "runtime/file_calls.h"
#include "runtime/path_text.h"

namespace quellora {
namespace {

std::string Now() {
  return EventTime(std::chrono::system_clock::now());
}

std::string CannotWrite(const std::filesystem::path& file, int error) {
  return "cannot write the events file \"" + PathToUtf8(file) + "\": " + std::strerror(error);
}

}  // namespace

std::unique_ptr<EventLog> EventLog::Create(const std::filesystem::path& file, std::string& error) {
  // O_TRUNC empties an existing file so it holds only this process's events.
  FileDescriptor opened(OpenFile(file, O_WRONLY | O_CREAT | O_TRUNC));
  if (!opened) {
    error = CannotWrite(file, errno);
    return nullptr;
  }
  return std::unique_ptr<EventLog>(new EventLog(std::move(opened), file));
}

void EventLog::AlbumsListed(const std::vector<AlbumListing>& albums) {
  Write(AlbumsListedEvent(albums, Now()));
}

void EventLog::AlbumChosen(const ChosenAlbum& album) {
  Write(AlbumChosenEvent(album, Now()));
}

void EventLog::RunStarted(const std::vector<int>& positions) {
  std::lock_guard lock(mutex_);
  // Replaces the map, so a later run's indices resolve against its own tracks.
  positions_ = positions;
}

void EventLog::TrackStarted(std::size_t index, const Text& trackId,
                            std::chrono::system_clock::time_point at) {
  // Stamped with the moment the track started, also when the news comes later (a run that
  // downloads while its track list is still collected tells its starts once the list is whole).
  Write(TrackStartedEvent(Position(index), trackId, EventTime(at)));
}

void EventLog::TrackEnded(std::size_t index, const TrackEnd& end) {
  Write(TrackEndedEvent(Position(index), end, Now()));
}

void EventLog::RunEnded(const DownloadTally& tally) {
  std::lock_guard lock(mutex_);
  tally_.saved += tally.saved;
  tally_.failed += tally.failed;
  tally_.skipped += tally.skipped;
}

void EventLog::ProcessEnded(int exitCode) {
  DownloadTally tally;
  {
    std::lock_guard lock(mutex_);
    // The tally is copied under the lock, which is released before Write takes the same
    // non-recursive mutex.
    tally = tally_;
  }
  Write(RunEndedEvent(tally, exitCode, Now()));
}

int EventLog::Position(std::size_t index) {
  std::lock_guard lock(mutex_);
  if (index < positions_.size()) return positions_[index];
  // An index beyond the map falls back to index + 1: index 2 with no positions gives position 3.
  return static_cast<int>(index) + 1;
}

std::string EventLog::Failure() {
  std::lock_guard lock(mutex_);
  return error_ == 0 ? std::string() : CannotWrite(path_, error_);
}

void EventLog::Write(const std::string& line) {
  std::lock_guard lock(mutex_);
  if (error_ != 0) return;
  // An errno of 0 after a failed write is recorded as EIO, so error_ stays nonzero, Failure
  // reports it and later writes stop.
  if (!WriteAll(file_.get(), line.data(), line.size())) error_ = errno != 0 ? errno : EIO;
}

}  // namespace quellora
