// DownloadTracks: per track, its JSON description, then its audio saved in the
// album folder, on a pool of worker threads. With DownloadJobs above 1 the pool
// has twice that many workers: DownloadJobs download audio, in track order
// (AudioTurns), while up to DownloadJobs more fetch their descriptions ahead.
// With one job a single worker goes description, audio, next description.
//
// A track counts as saved only when its audio answered 2xx and arrived whole;
// the audio streams into a pending file in the album folder that takes its
// final name only then, so a failed download leaves an earlier file of that
// name as it was. A failed track's line says why.
//
// Workers finish in any order; the calling thread (the owner) takes them in
// track order. It writes "正在下载：" + title as soon as the next track in
// order has its description (unless an observer wants whole lines), and the
// rest of the line once that track is done; it gives the final file name
// (TrackNames) and commits the pending file at that point, so lines, names
// and files are those of a one-at-a-time run.
//
// After SIGINT or SIGTERM no further track is started, the tracks under way
// fail with "interrupted" (their transfers stop and their pending files go,
// or stay as partial files with an archive), the lines of every track that
// finished are written in order, and the closing line is written as usual.
// Workers block both signals, so the main thread receives them.
#include "track_download.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "app/download_archive.h"
#include "app/download_observer.h"
#include "app/globals.h"
#include "app/program_text.h"
#include "app/track_fetch.h"
#include "app/track_names.h"
#include "app/workflow.h"
#include "audio_turns.h"
#include "control_characters.h"
#include "observer_list.h"
#include "planned_names.h"
#include "runtime/codepage.h"
#include "runtime/console.h"
#include "runtime/interrupt.h"
#include "runtime/ordered_results.h"
#include "runtime/worker_pool.h"
#include "safe_name.h"

namespace quellora {
namespace {

// How often the owner looks for a heading to write and for an interrupt while it waits.
constexpr std::chrono::milliseconds kOwnerPoll{20};

// The titles of the tracks whose description has arrived, for the owner's headings.
class Headings {
 public:
  explicit Headings(std::size_t count) : titles_(count) {}
  void Set(std::size_t index, const Text& title) {
    std::lock_guard lock(mutex_);
    titles_[index] = title;
  }
  std::optional<Text> Get(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return titles_[index];
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::optional<Text>> titles_;
};

// Writes text to stdout and flushes it, telling the observers before and after.
void WriteTranscript(const Text& text) {
  DownloadObserver& observers = DownloadObservers();
  observers.BeforeConsoleWrite();
  ConsoleWrite(text);
  StandardConsole().Flush();
  observers.AfterConsoleWrite();
}

// Titles and reasons come from the network: no control character reaches the console.
Text Heading(const Text& title) {
  return TextConcat({ProgramText("正在下载："), ReplaceControlCharacters(title)});
}

// The size of a file just put in place; 0 when it cannot be read.
std::int64_t FileSize(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  return error ? 0 : static_cast<std::int64_t>(size);
}

// Records a track whose file has just taken its final name, when there is an archive: only now,
// so the archive never names a file that is not whole.
void RecordInArchive(const TrackResult& track, const std::filesystem::path& file,
                     std::int64_t size) {
  if (quellora::Archive == nullptr) return;
  SavedTrack saved;
  saved.origin = ServiceOrigin;
  saved.trackId = track.trackId;
  saved.albumTitle = track.albumTitle;
  saved.title = track.title;
  saved.relativePath = file.lexically_relative(OutputFolder());
  saved.size = static_cast<std::uint64_t>(size);
  saved.sha256 = track.sha256;
  saved.etag = track.etag;
  saved.lastModified = track.lastModified;
  // The file is saved whatever the archive says; a row that cannot be written only means the
  // next run fetches the track again, and the user is told.
  ArchiveStatus status = quellora::Archive->RecordSaved(saved);
  if (status.ok()) status = quellora::Archive->RemovePartial(ServiceOrigin, track.trackId);
  if (!status.ok()) std::fprintf(stderr, "quellora-dl: archive: %s\n", status.error.c_str());
}

// The owner's side: in track order, heading, final name, commit and the rest of the line.
class TrackLines {
 public:
  explicit TrackLines(OrderedResults<TrackResult>& results, const Headings& headings)
      : results_(results), headings_(headings) {}

  // Writes the next track's heading when its description is there and it is not written yet,
  // so the line shows while the audio arrives (also when stdout is a pipe); unless an observer
  // wants each line written whole.
  void HeadNext() {
    if (DownloadObservers().WantsWholeLines()) return;
    const std::size_t next = results_.NextIndex();
    if (next >= results_.Count() || headed_ == next) return;
    if (const std::optional<Text> title = headings_.Get(next)) {
      WriteTranscript(Heading(*title));
      headed_ = next;
    }
  }

  void Finish(std::size_t index, TrackResult track) {
    Text line = headed_ == index ? Text() : Heading(track.title);
    headed_ = index;
    TrackEnd end;
    end.trackId = track.trackId;
    end.title = track.title;
    if (track.skipped) {
      // The file there keeps its name: a later track of the same title is numbered after it.
      names_.Saved(track.file);
      ++DownloadOutcome.skipped;
      const bool archived = *track.skipped == SkipReason::kArchived;
      end.kind = TrackEnd::Kind::kSkipped;
      end.file = track.file;
      end.bytes = FileSize(track.file);
      end.reason = archived ? "already downloaded" : "file exists";
      line += ProgramText(archived ? "    跳过：已下载\r\n" : "    跳过：文件已存在\r\n");
      WriteTranscript(line);
      DownloadObservers().TrackEnded(index, end);
      return;
    }
    Outcome outcome = std::move(track.outcome);
    if (outcome.saved()) {
      const std::filesystem::path file = names_.Assign(track.folder, track.title, track.trackId);
      if (track.audio && track.audio->CommitAs(file)) {
        names_.Saved(file);
        end.file = file;
        end.bytes = FileSize(file);
        RecordInArchive(track, file, end.bytes);
      } else {
        outcome = Outcome::Permanent(DefaultReason(FailureKind::kFileSystem, 0), outcome.tries);
      }
    }
    end.tries = outcome.tries;
    if (outcome.saved()) {
      ++DownloadOutcome.saved;
      end.kind = TrackEnd::Kind::kSaved;
      line += ProgramText("    完成\r\n");
    } else {
      ++DownloadOutcome.failed;
      end.kind = TrackEnd::Kind::kFailed;
      end.reason = outcome.reason;
      line +=
          TextConcat({ProgramText("    失败："), ReplaceControlCharacters(outcome.reason), "\r\n"});
    }
    WriteTranscript(line);
    DownloadObservers().TrackEnded(index, end);
  }

 private:
  OrderedResults<TrackResult>& results_;
  const Headings& headings_;
  TrackNames names_;
  std::size_t headed_ = static_cast<std::size_t>(-1);
};

}  // namespace

std::filesystem::path OutputFolder() {
  if (!OutputDirectory.empty()) return OutputDirectory;
  std::error_code error;
  return std::filesystem::current_path(error);
}

std::filesystem::path AlbumFolder(const Text& albumTitle) {
  return OutputFolder() / SafeName(ToUtf8(albumTitle));
}

void DownloadTracks() {
  const int count = ArrayElementCount(TrackIds);
  if (count <= 0) return;  // no track: no worker, no closing line
  // The workers read their own copies of the ids: those of the chosen positions (--tracks); the
  // others are never requested.
  std::vector<Text> ids;
  for (int i = 1; i <= count; ++i) {
    if (ChosenTracks.Contains(i)) ids.push_back(TrackIds.At(i));
  }
  OrderedResults<TrackResult> results(ids.size());
  Headings headings(ids.size());
  std::optional<PlannedNames> plannedNames;
  if (SkipExisting) plannedNames.emplace(ids.size());
  // With several jobs, twice as many workers: while DownloadJobs of them download audio, the
  // others fetch the next descriptions (at most DownloadJobs at once), so no audio slot waits
  // for a description. One job keeps the one-after-the-other order: description, audio, next
  // description.
  const int workers = DownloadJobs > 1 ? 2 * DownloadJobs : 1;
  std::optional<AudioTurns> audioTurns;
  if (workers > 1) audioTurns.emplace(ids.size(), DownloadJobs);
  TrackDownloader downloader(ServiceOrigin, RetryPolicy(DownloadRetries), GetTransferPolicy(),
                             {Archive, plannedNames ? &*plannedNames : nullptr,
                              audioTurns ? &*audioTurns : nullptr, workers > 1 ? DownloadJobs : 0});
  TrackLines lines(results, headings);
  DownloadObserver& observers = DownloadObservers();
  observers.RunStarted(ids.size());
  {
    std::optional<WorkerPool> pool;
    {
      const InterruptsBlocked blocked;
      pool.emplace(workers);
    }
    for (std::size_t index = 0; index < ids.size(); ++index) {
      const bool queued = pool->Submit([&, index] {
        observers.TrackStarted(index, ids[index]);
        const auto titled = [&](const Text& title) {
          headings.Set(index, title);
          observers.TrackTitled(index, title);
        };
        const DownloadProgress progress = [&](std::int64_t bytes, std::int64_t total) {
          observers.TrackProgress(index, bytes, total);
        };
        results.Finish(index,
                       downloader.Fetch(index, ids[index], OutputFolder(), titled, progress));
      });
      if (!queued) break;  // interrupted: no further track starts
    }
    pool->Close();
    while (!results.AllTaken()) {
      lines.HeadNext();
      if (std::optional<TrackResult> outcome =
              results.TakeNext(std::chrono::steady_clock::now() + kOwnerPoll)) {
        lines.Finish(results.NextIndex() - 1, std::move(*outcome));
      } else if (Interrupted()) {
        break;
      }
    }
    // Tracks in flight end soon after an interrupt; queued ones are dropped unrun. Every track
    // that started has finished once the pool is joined, and those form a prefix in track order.
    pool->Join();
    results.TakeReady([&lines](std::size_t index, TrackResult outcome) {
      lines.Finish(index, std::move(outcome));
    });
  }
  // The skipped count shows only in a run that skipped something.
  const Text skipped =
      DownloadOutcome.skipped == 0
          ? Text()
          : TextConcat({ProgramText("跳过"), ToText(DownloadOutcome.skipped), ProgramText("条，")});
  WriteTranscript(TextConcat({ProgramText("\r\n提示信息：已保存"), ToText(DownloadOutcome.saved),
                              ProgramText("条声音，"), skipped, ProgramText("失败"),
                              ToText(DownloadOutcome.failed), ProgramText("条\r\n")}));
  observers.RunEnded(DownloadOutcome.saved, DownloadOutcome.failed, DownloadOutcome.skipped);
}

}  // namespace quellora
