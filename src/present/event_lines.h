// The lines of the events file: one JSON object per event, each with the format version ("v"),
// its type and the time it happened. Texts of the program's code page are written as UTF-8, and
// bytes that do not convert become U+FFFD, so every line is valid JSON.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "engine/album_core.h"
#include "engine/download_observer.h"
#include "runtime/text.h"

namespace quellora {

/// The value of every event's "v" field; raised when a field changes meaning or goes away.
inline constexpr int kEventFormatVersion = 1;

/// A moment as the events write it: UTC, ISO 8601 with milliseconds ("2024-05-01T08:30:00.250Z").
std::string EventTime(std::chrono::system_clock::time_point moment);

/// Each returns one line, ending in "\n". time is an EventTime; positions count from 1.
std::string AlbumsListedEvent(const std::vector<AlbumListing>& albums, std::string_view time);
/// "album_chosen": "index" for a listed album, "address" for one given by its address.
std::string AlbumChosenEvent(const ChosenAlbum& album, std::string_view time);
std::string TrackStartedEvent(int position, const Text& trackId, std::string_view time);
/// "track_saved", "track_failed" or "track_skipped", after end.kind.
std::string TrackEndedEvent(int position, const TrackEnd& end, std::string_view time);
/// The closing event: the tracks counted and the process's exit code.
std::string RunEndedEvent(const DownloadTally& tally, int exitCode, std::string_view time);

}  // namespace quellora
