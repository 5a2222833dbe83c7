// One track's whole job, description then audio, with retries: the part of the album engine
// that runs on a worker thread. What it returns is a value the committing thread takes in track
// order (engine/download_run.h gives the final file name and tells the observers).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/download_observer.h"
#include "engine/output_template.h"
#include "engine/sources.h"
#include "http/download.h"
#include "http/host_gate.h"
#include "http/outcome.h"
#include "http/retry_policy.h"
#include "http/transfer_policy.h"
#include "runtime/pending_file.h"
#include "runtime/text.h"

namespace quellora {

class AudioTurns;
class DownloadArchive;
class TrackNames;

/// What became of one track.
struct TrackResult {
  Text trackId;
  /// The title from the description, or from the archive; empty when it never arrived.
  TrackTitle title;
  Text albumTitle;
  /// Done (saved), or failed with its reason (tries suffix included). When saved it is the audio
  /// answer's: its ETag and Last-Modified name the saved version. Meaningless when skipped.
  Outcome outcome;
  /// Set when the track was skipped; file is then the file that is already there.
  std::optional<SkipReason> skipped;
  std::filesystem::path file;
  /// When saved: the track's place (its folder and name before numbering), and the audio, whole,
  /// in a pending file in that folder.
  TrackPlace place;
  std::optional<PendingFile> audio;
  /// When saved, with an archive: the SHA-256 of the bytes.
  std::string sha256;
};

/// What a run skips and keeps besides the transfers themselves.
struct TrackKeeping {
  /// Not owned. With an archive, a track it lists as saved is skipped without a request, and the
  /// audio goes to a partial file ("<name>.MP3.part") recorded there while it fills, so a
  /// download that fails part-way, is interrupted or whose run is killed is continued by the
  /// next run; a full disk (any refused write) removes it instead. A track whose partial file
  /// another run holds fails with "partial file in use by another run".
  DownloadArchive* archive = nullptr;
  /// Not owned. When set (--skip-existing), a track whose file is already there and not empty is
  /// skipped after its description.
  TrackNames* names = nullptr;
  /// Not owned. When set, a track's audio download waits for its turn (in track order, a few at
  /// a time), so more tracks may fetch their descriptions than download audio at once.
  AudioTurns* audioTurns = nullptr;
  /// When above 0, at most this many descriptions are fetched at once.
  int descriptionsAtOnce = 0;
};

/// How a run names its tracks' files (and, with tags, what it writes into them).
struct TrackNaming {
  /// Not owned; nullptr for the default template.
  const OutputTemplate* output = nullptr;
  /// The album's publisher as listed (UTF-8) and its number of tracks, for {publisher} and
  /// {count}, and for the tags.
  std::string publisher;
  int trackCount = 0;
  /// Write each saved track's ID3v2 tag (--tags): title, album, "position/trackCount" and the
  /// publisher as artist, into the whole file before it is hashed and named. A tag that cannot
  /// be written fails the track, and its pending file goes (with an archive, its partial record
  /// too: the file may no longer be the server's bytes).
  bool tags = false;
};

/// Fetches tracks for one album run. One object is shared by every worker and owns what they
/// share: the retry policy (immutable) and the host gate. Fetch may run on many threads at once.
/// Descriptions come from the page source, the audio from the audio source.
class TrackDownloader {
 public:
  /// origin: the service origin the description addresses are built from. pages and audio
  /// are not owned and must outlive the object.
  TrackDownloader(Text origin, RetryPolicy policy, PageSource& pages, AudioSource& audio,
                  TrackKeeping keeping = {}, TrackNaming naming = {});
  TrackDownloader(const TrackDownloader&) = delete;
  TrackDownloader& operator=(const TrackDownloader&) = delete;

  /// Called with the title as soon as the description is read, before the audio starts.
  using TitleKnown = std::function<void(const TrackTitle& title)>;

  /// Track index of the run (0-based; the planned names count by it), at position in the album
  /// (from 1): the description of "/tracks/" + id + ".json" (retried), then its audio into a
  /// pending file in the folder its place under outputFolder names (made when missing; retried,
  /// a cut body continued with Range), unless it is skipped (see TrackKeeping). The first track of
  /// an album folder to download there removes the hidden pending files that runs which died left
  /// in it. Never throws; an interrupt ends it with "interrupted".
  TrackResult Fetch(std::size_t index, int position, const Text& trackId,
                    const std::filesystem::path& outputFolder, const TitleKnown& titleKnown,
                    const DownloadProgress& progress = {});

 private:
  /// The file a track's audio goes to.
  struct AudioTarget {
    PendingFile file;
    /// A "<name>.MP3.part" file of the archive, recorded while it fills; false for a fresh
    /// hidden pending file (never kept).
    bool partial = false;
    /// The archive's row of the track named the file, with this validator and length.
    bool recorded = false;
    std::string validator;
    std::int64_t length = 0;
    /// Why there is no file, when !file.ok().
    Outcome failure;
  };

  Outcome FetchAudio(const Text& playPath, const std::filesystem::path& outputFolder, int position,
                     TrackResult& result, const DownloadProgress& progress);
  /// With naming_.tags, writes the tags of the track at position into its whole audio file;
  /// the reason when that failed.
  std::optional<std::string> Tag(const PendingFile& file, int position,
                                 const TrackResult& result) const;
  /// The place of a track with these facts under outputFolder.
  TrackPlace PlaceOf(const std::filesystem::path& outputFolder, const TrackTitle& title,
                     const Text& albumTitle, const Text& trackId, int position) const;
  /// The file the audio goes to: with an archive, the partial file the track's row names (resume
  /// then says how far it got; none when another run holds it), else "<name>.MP3.part" (made, or
  /// taken over from a run that is gone unless another track's row names it); a fresh hidden
  /// pending file without an archive or when that name is in use.
  AudioTarget AudioFile(const std::filesystem::path& outputFolder, const TrackResult& result,
                        ResumePoint& resume);
  /// Removes what dead runs left in folder, once per folder and run.
  void SweepOnce(const std::filesystem::path& folder);
  /// Waits until fewer than descriptionsAtOnce descriptions are being fetched (at once without a
  /// bound), then counts this one; false when the run is interrupted meanwhile.
  bool TakeDescriptionSlot();
  void GiveDescriptionSlot();

  Text origin_;
  RetryPolicy policy_;
  PageSource& pages_;
  AudioSource& audio_;
  TrackKeeping keeping_;
  TrackNaming naming_;
  OutputTemplate defaultTemplate_;
  HostGate gate_;
  std::mutex mutex_;
  std::condition_variable_any descriptionDone_;
  int describing_ = 0;
  // The album folders swept (SweepOnce); guarded by mutex_.
  std::set<std::filesystem::path> swept_;
};

}  // namespace quellora
