/*
 * Builds each line of the events file as an ordered JSON object, so fields come out in the order
 * they are set. Event lays down v, type and time first. Each event function then adds its own
 * fields, converting code-page texts to UTF-8. Line serializes the result compactly, one object
 * per line. EventTime renders a clock moment as the UTC text those lines carry.
 */
#include "event_lines.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "runtime/codepage.h"
#include "runtime/path_text.h"

namespace quellora {
namespace {

using Json = nlohmann::ordered_json;

// Every event starts with the same three fields, in this order.
Json Event(std::string_view type, std::string_view time) {
  Json event;
  event["v"] = kEventFormatVersion;
  event["type"] = type;
  event["time"] = time;
  return event;
}

// A file name is UTF-8 on this platform; a byte that is not still cannot break the line, as the
// dump replaces it.
std::string Line(const Json& event) {
  return event.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string EventTime(std::chrono::system_clock::time_point moment) {
  const auto sinceEpoch = moment.time_since_epoch();
  // Floor rather than truncation, so a moment before the epoch still leaves milliseconds in 0..999
  // for the %03d field.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds);
  // Splits whole seconds into a civil date and a time of day: 86400.250 s since the epoch gives
  // 1970-01-02, 00:00:00, and 250 ms.
  const auto days = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day date{std::chrono::sys_days{days}};
  const std::chrono::hh_mm_ss time{seconds - days};
  char text[64];
  const int length = std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
      static_cast<int>(time.seconds().count()), static_cast<int>(millis.count()));
  // A negative snprintf result, an encoding error, yields an empty string rather than a bad
  // length.
  return std::string(text, static_cast<std::size_t>(length > 0 ? length : 0));
}

std::string AlbumsListedEvent(const std::vector<AlbumListing>& albums, std::string_view time) {
  Json event = Event("albums_listed", time);
  Json list = Json::array();
  int index = 0;
  for (const AlbumListing& album : albums) {
    // The index counts from 1 in the order of albums, the number a listed album is chosen by.
    list.push_back({{"index", ++index},
                    {"name", ToUtf8(album.name)},
                    {"publisher", ToUtf8(album.publisher)},
                    {"link", ToUtf8(album.link)}});
  }
  event["albums"] = std::move(list);
  return Line(event);
}

std::string AlbumChosenEvent(const ChosenAlbum& album, std::string_view time) {
  Json event = Event("album_chosen", time);
  // An album given by its address was never listed, so it has no index to refer to.
  if (album.address.empty()) {
    event["index"] = album.index;
  } else {
    event["address"] = album.address;
  }
  event["name"] = ToUtf8(album.name);
  event["tracks"] = album.trackCount;
  return Line(event);
}

std::string TrackStartedEvent(int position, const Text& trackId, std::string_view time) {
  Json event = Event("track_started", time);
  event["position"] = position;
  event["id"] = ToUtf8(trackId);
  return Line(event);
}

std::string TrackEndedEvent(int position, const TrackEnd& end, std::string_view time) {
  // Any kind other than saved or skipped is written as a failure.
  const char* type = end.kind == TrackEnd::Kind::kSaved     ? "track_saved"
                     : end.kind == TrackEnd::Kind::kSkipped ? "track_skipped"
                                                            : "track_failed";
  Json event = Event(type, time);
  event["position"] = position;
  event["id"] = ToUtf8(end.trackId);
  // The title is taken as already UTF-8, unlike the other texts, which are converted from the code
  // page.
  event["title"] = end.title.utf8;
  switch (end.kind) {
    case TrackEnd::Kind::kSaved:
      event["path"] = PathToUtf8(end.file);
      event["bytes"] = end.bytes;
      event["tries"] = end.tries;
      break;
    case TrackEnd::Kind::kFailed:
      event["reason"] = ToUtf8(end.reason);
      event["tries"] = end.tries;
      break;
    case TrackEnd::Kind::kSkipped:
      // A skipped track names its file and gives its reason under "why", with no try count.
      event["path"] = PathToUtf8(end.file);
      event["why"] = ToUtf8(end.reason);
      break;
  }
  return Line(event);
}

std::string RunEndedEvent(const DownloadTally& tally, int exitCode, std::string_view time) {
  Json event = Event("run_ended", time);
  event["saved"] = tally.saved;
  event["failed"] = tally.failed;
  event["skipped"] = tally.skipped;
  event["exit_code"] = exitCode;
  return Line(event);
}

}  // namespace quellora
