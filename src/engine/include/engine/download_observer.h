// The one way a run tells what happens, to whoever shows or records it: the transcript on the
// console, the live progress on a terminal, the events file. Observers never change the requests
// or the files.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/album_core.h"
#include "runtime/text.h"

namespace quellora {

/// Why a track was not downloaded: its file is already there.
enum class SkipReason {
  kArchived,    // the archive lists it as saved and its file is in place with its size
  kFileExists,  // --skip-existing: the file it would be saved as is there and not empty
};

/// A track's title as the run has it: in the program's code page for the console, and as UTF-8
/// for names, the display and the events, converted once when the title arrives.
struct TrackTitle {
  Text text;
  std::string utf8;

  /// The title text (program code page) with its UTF-8 form.
  static TrackTitle Of(const Text& text);
};

/// The album whose track list was collected: chosen from a listing, or given by its address.
struct ChosenAlbum {
  /// Its index in the listing, from 1; 0 when it was given by its address.
  int index = 0;
  /// The listed name; for an album given by its address, the name its album page heads it with
  /// (AlbumNameOnPage), empty when the page names none.
  Text name;
  /// The album page address as given (ASCII); empty when the album was chosen from a listing.
  std::string address;
  /// The number of ids collected.
  int trackCount = 0;
};

/// How the tracks of a run ended; skipped tracks count as success.
struct DownloadTally {
  int saved = 0;
  int failed = 0;
  int skipped = 0;
};

/// How one track ended.
struct TrackEnd {
  enum class Kind { kSaved, kFailed, kSkipped };
  Kind kind = Kind::kFailed;
  Text trackId;
  /// The title; empty when none arrived.
  TrackTitle title;
  /// Saved or skipped: the file (absolute); empty otherwise.
  std::filesystem::path file;
  /// Saved or skipped: the file's size in bytes.
  std::int64_t bytes = 0;
  /// Tries made (0 for a skipped track).
  int tries = 0;
  /// Skipped: why.
  SkipReason skip = SkipReason::kArchived;
  /// Failed: the short ASCII reason ("HTTP 503, 4 tries"); skipped: "already downloaded" or
  /// "file exists".
  std::string reason;
};

/// Every member has an empty default, so an observer overrides what it needs. Tracks are named by
/// their run index (0-based, in run order); RunStarted gives each one's album position. Calls
/// marked "any worker" come from the download threads, at the same time as one another: an
/// observer guards its own state. The others come from the thread that runs the dialogue.
class DownloadObserver {
 public:
  virtual ~DownloadObserver() = default;

  /// A search listed these albums (none when nothing was found), numbered from 1 in order.
  virtual void AlbumsListed(const std::vector<AlbumListing>& albums) { (void)albums; }
  /// An album was chosen (or given by its address) and its track list collected.
  virtual void AlbumChosen(const ChosenAlbum& album) { (void)album; }
  /// A download run starts; positions[i] is the album position (from 1) of run index i.
  virtual void RunStarted(const std::vector<int>& positions) { (void)positions; }
  /// Track index started at the moment at (told later than that while the run's news is held).
  /// Any worker.
  virtual void TrackStarted(std::size_t index, const Text& trackId,
                            std::chrono::system_clock::time_point at) {
    (void)index, (void)trackId, (void)at;
  }
  /// Track index has its title (from its description or the archive). Any worker.
  virtual void TrackTitled(std::size_t index, const TrackTitle& title) { (void)index, (void)title; }
  /// Track index's audio file holds bytes of total (-1 while unknown). Any worker, many times a
  /// second: keep it short.
  virtual void TrackProgress(std::size_t index, std::int64_t bytes, std::int64_t total) {
    (void)index, (void)bytes, (void)total;
  }
  /// Track index, the next to end in order, has its title: told once, before its TrackEnded,
  /// unless the track ends before its title is known here.
  virtual void TrackHeading(std::size_t index, const TrackTitle& title) {
    (void)index, (void)title;
  }
  /// Track index ended. In track order.
  virtual void TrackEnded(std::size_t index, const TrackEnd& end) { (void)index, (void)end; }
  /// The run is over.
  virtual void RunEnded(const DownloadTally& tally) { (void)tally; }
};

/// Several observers as one: each call goes to each of them in the order they were added. Add
/// them before the run starts.
class ObserverList final : public DownloadObserver {
 public:
  /// Not owned; it must outlive the list's use.
  void Add(DownloadObserver& observer) { observers_.push_back(&observer); }

  void AlbumsListed(const std::vector<AlbumListing>& albums) override;
  void AlbumChosen(const ChosenAlbum& album) override;
  void RunStarted(const std::vector<int>& positions) override;
  void TrackStarted(std::size_t index, const Text& trackId,
                    std::chrono::system_clock::time_point at) override;
  void TrackTitled(std::size_t index, const TrackTitle& title) override;
  void TrackProgress(std::size_t index, std::int64_t bytes, std::int64_t total) override;
  void TrackHeading(std::size_t index, const TrackTitle& title) override;
  void TrackEnded(std::size_t index, const TrackEnd& end) override;
  void RunEnded(const DownloadTally& tally) override;

 private:
  std::vector<DownloadObserver*> observers_;
};

}  // namespace quellora
