#include "engine/download_run.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include "archive/download_archive.h"
#include "audio_turns.h"
#include "engine/track_fetch.h"
#include "engine/track_names.h"
#include "held_observer.h"
#include "playlist.h"
#include "run_board.h"
#include "runtime/codepage.h"
#include "runtime/console.h"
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
      ErrorLine(failure);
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
    if (!status.ok()) ErrorLine("archive: " + status.error);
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

// The most tracks that may start past the next one the owner is to take: each finished track
// holds its pending file (and a descriptor) until the owner commits it, and a run whose list is
// still being collected commits nothing yet.
constexpr std::size_t kTracksAhead = 256;

// What a run holds from its start to its end. The members are in the order they are made and
// the pool last, so the workers end before anything they use goes.
struct DownloadRun::State {
  State(DownloadSettings runSettings, DownloadObserver& runObserver, DownloadSources sources)
      : settings(std::move(runSettings)),
        observer(runObserver),
        held(runObserver),
        outputFolder(OutputFolderOf(settings)),
        jobs(std::max(settings.jobs, 1)),
        workers(jobs > 1 ? 2 * jobs : 1) {
    if (workers > 1) audioTurns.emplace(0, jobs);
    if (sources.audio == nullptr) sources.audio = &httpAudio.emplace(AudioPolicy(settings));
    if (sources.pages == nullptr) sources.pages = &webPages;
    downloader.emplace(settings.origin, RetryPolicy(settings.retries), *sources.pages,
                       *sources.audio,
                       TrackKeeping{settings.archive, settings.skipExisting ? &names : nullptr,
                                    audioTurns ? &*audioTurns : nullptr, workers > 1 ? jobs : 0},
                       TrackNaming{&settings.output, ToUtf8(settings.albumPublisher),
                                   settings.albumTrackCount, settings.tags});
    const InterruptsBlocked blocked;
    pool.emplace(workers);
  }

  // Runs track index on a worker: its whole job, its news to the board. A track far ahead of the
  // owner (who takes nothing before Finish) waits first; after an interrupt it does not start.
  void Run(std::size_t index, const RunTrack& track) {
    if (!board.WaitForRoom(index, kTracksAhead)) return;
    held.TrackStarted(index, track.id, std::chrono::system_clock::now());
    const auto titled = [&](const TrackTitle& title) {
      board.Title(index, title);
      held.TrackTitled(index, title);
    };
    const DownloadProgress progress = [&](std::int64_t bytes, std::int64_t total) {
      held.TrackProgress(index, bytes, total);
    };
    board.Finish(
        index, downloader->Fetch(index, track.position, track.id, outputFolder, titled, progress));
  }

  const DownloadSettings settings;
  DownloadObserver& observer;
  // The workers' observer calls, kept until the owner has said RunStarted.
  HeldObserver held;
  const std::filesystem::path outputFolder;
  const int jobs;
  // With several jobs, twice as many workers: while `jobs` of them download audio, the others
  // fetch the next descriptions (at most `jobs` at once), so no audio slot waits for a
  // description. One job keeps the one-after-the-other order: description, audio, next
  // description.
  const int workers;
  RunBoard board{0, true};
  // One naming object for the run: the workers plan names with it (--skip-existing), the owner
  // gives the final ones.
  TrackNames names;
  std::optional<AudioTurns> audioTurns;
  std::optional<HttpAudio> httpAudio;
  WebPageSource webPages;
  std::optional<TrackDownloader> downloader;
  // The album position of each track added, by run index (the owner's alone).
  std::vector<int> positions;
  bool startsMore = true;
  bool finished = false;
  std::optional<WorkerPool> pool;
};

DownloadRun::DownloadRun(DownloadSettings settings, DownloadObserver& observer,
                         DownloadSources sources)
    : state_(std::make_unique<State>(std::move(settings), observer, sources)) {}

DownloadRun::~DownloadRun() {
  if (state_->finished) return;
  // Queued tracks still run unless interrupted; their results go unsaid with the board.
  state_->pool->Join();
}

void DownloadRun::Add(const std::vector<RunTrack>& tracks) {
  State& run = *state_;
  if (tracks.empty() || !run.startsMore) return;
  // Every piece knows the new tracks before a worker can take one.
  run.board.Add(tracks.size());
  run.names.Add(tracks.size());
  if (run.audioTurns) run.audioTurns->Add(tracks.size());
  for (const RunTrack& track : tracks) {
    const std::size_t index = run.positions.size();
    run.positions.push_back(track.position);
    // The worker gets its own copy of the track: positions grows while workers run.
    if (!run.pool->Submit([&run, index, track] { run.Run(index, track); })) {
      run.startsMore = false;  // interrupted: no further track starts
      return;
    }
  }
}

DownloadTally DownloadRun::Finish(int albumTrackCount) {
  State& run = *state_;
  run.finished = true;
  run.board.Close();
  const int trackCount =
      albumTrackCount > 0 ? albumTrackCount : static_cast<int>(run.positions.size());
  Committer committer(run.settings, run.outputFolder, run.names, trackCount);
  run.observer.RunStarted(run.positions);
  run.held.Release();
  const auto finish = [&](std::size_t index, TrackResult result) {
    run.observer.TrackEnded(index, committer.Finish(std::move(result), run.positions[index]));
  };
  run.pool->Close();
  FollowBoard(run.board, run.observer, finish);
  // Tracks in flight end soon after an interrupt; queued ones are dropped unrun. Every track
  // that started has finished once the pool is joined, and those form a prefix in track order.
  run.pool->Join();
  for (auto& [index, result] : run.board.TakeReady()) finish(index, std::move(result));
  // Before the closing line: the playlist lists what the transcript said is there.
  committer.WritePlaylists();
  run.observer.RunEnded(committer.tally());
  return committer.tally();
}

DownloadTally DownloadTracks(const DownloadSettings& settings, const std::vector<RunTrack>& tracks,
                             DownloadObserver& observer, DownloadSources sources) {
  DownloadSettings whole = settings;
  if (whole.albumTrackCount <= 0) whole.albumTrackCount = static_cast<int>(tracks.size());
  const int trackCount = whole.albumTrackCount;
  DownloadRun run(std::move(whole), observer, sources);
  run.Add(tracks);
  return run.Finish(trackCount);
}

}  // namespace quellora
