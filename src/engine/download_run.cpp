#include "engine/download_run.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include "archive/download_archive.h"
#include "audio_turns.h"
#include "engine/track_fetch.h"
#include "engine/track_names.h"
#include "playlist.h"
#include "run_board.h"
#include "runtime/codepage.h"
#include "runtime/file_error.h"
#include "runtime/interrupt.h"
#include "runtime/worker_pool.h"

namespace quellora {
namespace {

// The size of a file just put in place; 0 when it cannot be read.
std::int64_t FileSize(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  return error ? 0 : static_cast<std::int64_t>(size);
}

// The owner's side: in track order, the final name, the commit, the archive row, the tally.
class Committer {
 public:
  Committer(const DownloadSettings& settings, const std::filesystem::path& outputFolder,
            TrackNames& names, int trackCount)
      : settings_(settings), outputFolder_(outputFolder), names_(names), trackCount_(trackCount) {}

  /// Track ended at position in the album: its end, and the playlist's entry when it is there.
  TrackEnd Finish(TrackResult track, int position) {
    TrackEnd end = Commit(track);
    if (settings_.playlist && end.kind != TrackEnd::Kind::kFailed) {
      TrackFields fields;
      fields.album = ToUtf8(track.albumTitle);
      fields.id = ToUtf8(track.trackId);
      fields.title = end.title.utf8;
      fields.publisher = ToUtf8(settings_.albumPublisher);
      fields.n = position;
      fields.count = trackCount_;
      const std::filesystem::path folder = settings_.output.AlbumFolder(outputFolder_, fields);
      playlist_.push_back({PlaylistFile(folder, fields.album), end.file, end.title.utf8});
    }
    return end;
  }

  /// Writes the playlists of the tracks there (--playlist); a failure is said on stderr.
  void WritePlaylists() const {
    for (const std::string& failure : quellora::WritePlaylists(playlist_)) {
      std::fprintf(stderr, "quellora-dl: %s\n", failure.c_str());
    }
  }

 private:
  TrackEnd Commit(TrackResult& track) {
    TrackEnd end;
    end.trackId = track.trackId;
    end.title = track.title;
    if (track.skipped) {
      // The file there keeps its name: a later track of the same title is numbered after it.
      names_.Saved(track.file);
      ++tally_.skipped;
      const bool archived = *track.skipped == SkipReason::kArchived;
      end.kind = TrackEnd::Kind::kSkipped;
      end.skip = *track.skipped;
      end.file = track.file;
      end.bytes = FileSize(track.file);
      end.reason = archived ? "already downloaded" : "file exists";
      return end;
    }
    Outcome outcome = track.outcome;
    if (outcome.done()) {
      const std::filesystem::path file = names_.Assign(track.place);
      if (track.audio && track.audio->CommitAs(file)) {
        names_.Saved(file);
        end.file = file;
        end.bytes = FileSize(file);
        Record(track, file, end.bytes);
      } else {
        const int error = track.audio ? track.audio->error() : 0;
        outcome.Fail(FailureKind::kFileSystem, FileErrorReason(error, "cannot write file"));
        // The file goes with the track's result; so does its row.
        if (settings_.archive != nullptr) {
          settings_.archive->RemovePartial(settings_.origin, track.trackId);
        }
      }
    }
    end.tries = outcome.tries;
    if (outcome.done()) {
      ++tally_.saved;
      end.kind = TrackEnd::Kind::kSaved;
    } else {
      ++tally_.failed;
      end.kind = TrackEnd::Kind::kFailed;
      end.reason = outcome.reason;
    }
    return end;
  }

 public:
  const DownloadTally& tally() const { return tally_; }

 private:
  // Records a track whose file has just taken its final name: only now, so the archive never
  // names a file that is not whole.
  void Record(const TrackResult& track, const std::filesystem::path& file, std::int64_t size) {
    if (settings_.archive == nullptr) return;
    SavedTrack saved;
    saved.origin = settings_.origin;
    saved.trackId = track.trackId;
    saved.albumTitle = track.albumTitle;
    saved.title = track.title.text;
    saved.relativePath = file.lexically_relative(outputFolder_);
    saved.size = static_cast<std::uint64_t>(size);
    saved.sha256 = track.sha256;
    saved.etag = track.outcome.etag;
    saved.lastModified = track.outcome.lastModified;
    // The file is saved whatever the archive says; a row that cannot be written only means the
    // next run fetches the track again, and the user is told.
    ArchiveStatus status = settings_.archive->RecordSaved(saved);
    if (status.ok()) status = settings_.archive->RemovePartial(settings_.origin, track.trackId);
    if (!status.ok()) std::fprintf(stderr, "quellora-dl: archive: %s\n", status.error.c_str());
  }

  const DownloadSettings& settings_;
  const std::filesystem::path& outputFolder_;
  TrackNames& names_;
  int trackCount_;
  DownloadTally tally_;
  std::vector<PlaylistEntry> playlist_;
};

std::filesystem::path OutputFolderOf(const DownloadSettings& settings) {
  if (!settings.outputFolder.empty()) return settings.outputFolder;
  std::error_code error;
  return std::filesystem::current_path(error);
}

}  // namespace

namespace {

// Hands the board's news to the observer in track order until every track has ended or the run
// is interrupted.
void FollowBoard(RunBoard& board, DownloadObserver& observer,
                 const std::function<void(std::size_t, TrackResult)>& finish) {
  for (bool running = true; running;) {
    RunBoard::News news = board.Next(true);
    switch (news.kind) {
      case RunBoard::News::Kind::kHeading:
        observer.TrackHeading(news.index, news.title);
        break;
      case RunBoard::News::Kind::kResult:
        finish(news.index, std::move(*news.result));
        break;
      case RunBoard::News::Kind::kInterrupted:
      case RunBoard::News::Kind::kDone:
        running = false;
        break;
    }
  }
}

// The limits of the run's own audio downloads. One job without retries makes the original
// sequence of requests: each audio file its own HTTP/1.0 request on a fresh connection. Any other
// run keeps audio connections alive (HTTP/1.1), so each download after the first to a host saves
// a connection's setup; it still opens no more connections to a host than it runs downloads.
TransferPolicy AudioPolicy(const DownloadSettings& settings) {
  TransferPolicy policy = GetTransferPolicy();
  policy.audioKeepsConnections = settings.jobs > 1 || settings.retries.retries > 0;
  return policy;
}

}  // namespace

DownloadTally DownloadTracks(const DownloadSettings& settings, const std::vector<RunTrack>& tracks,
                             DownloadObserver& observer, DownloadSources sources) {
  const std::filesystem::path outputFolder = OutputFolderOf(settings);
  const std::size_t count = tracks.size();
  RunBoard board(count);
  // One naming object for the run: the workers plan names with it (--skip-existing), the owner
  // gives the final ones.
  TrackNames names(count);
  // With several jobs, twice as many workers: while `jobs` of them download audio, the others
  // fetch the next descriptions (at most `jobs` at once), so no audio slot waits for a
  // description. One job keeps the one-after-the-other order: description, audio, next
  // description.
  const int trackCount =
      settings.albumTrackCount > 0 ? settings.albumTrackCount : static_cast<int>(count);
  const int jobs = std::max(settings.jobs, 1);
  const int workers = jobs > 1 ? 2 * jobs : 1;
  std::optional<AudioTurns> audioTurns;
  if (workers > 1) audioTurns.emplace(count, jobs);
  std::optional<HttpAudio> httpAudio;
  if (sources.audio == nullptr) sources.audio = &httpAudio.emplace(AudioPolicy(settings));
  WebPageSource webPages;
  if (sources.pages == nullptr) sources.pages = &webPages;
  TrackDownloader downloader(
      settings.origin, RetryPolicy(settings.retries), *sources.pages, *sources.audio,
      {settings.archive, settings.skipExisting ? &names : nullptr,
       audioTurns ? &*audioTurns : nullptr, workers > 1 ? jobs : 0},
      {&settings.output, ToUtf8(settings.albumPublisher), trackCount, settings.tags});
  Committer committer(settings, outputFolder, names, trackCount);
  std::vector<int> positions;
  for (const RunTrack& track : tracks) positions.push_back(track.position);
  observer.RunStarted(positions);
  const auto finish = [&](std::size_t index, TrackResult result) {
    observer.TrackEnded(index, committer.Finish(std::move(result), tracks[index].position));
  };
  {
    std::optional<WorkerPool> pool;
    {
      const InterruptsBlocked blocked;
      pool.emplace(workers);
    }
    for (std::size_t index = 0; index < count; ++index) {
      const bool queued = pool->Submit([&, index] {
        const Text& id = tracks[index].id;
        observer.TrackStarted(index, id);
        const auto titled = [&](const TrackTitle& title) {
          board.Title(index, title);
          observer.TrackTitled(index, title);
        };
        const DownloadProgress progress = [&](std::int64_t bytes, std::int64_t total) {
          observer.TrackProgress(index, bytes, total);
        };
        board.Finish(index, downloader.Fetch(index, tracks[index].position, id, outputFolder,
                                             titled, progress));
      });
      if (!queued) break;  // interrupted: no further track starts
    }
    pool->Close();
    FollowBoard(board, observer, finish);
    // Tracks in flight end soon after an interrupt; queued ones are dropped unrun. Every track
    // that started has finished once the pool is joined, and those form a prefix in track order.
    pool->Join();
    for (auto& [index, result] : board.TakeReady()) finish(index, std::move(result));
  }
  // Before the closing line: the playlist lists what the transcript said is there.
  committer.WritePlaylists();
  observer.RunEnded(committer.tally());
  return committer.tally();
}

}  // namespace quellora
