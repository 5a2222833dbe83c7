#include "engine/track_fetch.h"

#include <system_error>
#include <utility>

#include "archive/download_archive.h"
#include "archive/file_digest.h"
#include "audio_turns.h"
#include "engine/page_source.h"
#include "engine/track_names.h"
#include "http/address.h"
#include "http/download.h"
#include "http/retry_loop.h"
#include "partial_record.h"
#include "runtime/codepage.h"
#include "runtime/file_error.h"
#include "runtime/interrupt.h"
#include "runtime/pending_file.h"
#include "script/json_object.h"
#include "track_tags.h"

namespace quellora {
namespace {

// A failed try of the description, its reason saying what was missing.
Outcome DescriptionFailure(Outcome failure) {
  if (failure.kind == FailureKind::kInterrupted || failure.kind == FailureKind::kNotJson) {
    return failure;
  }
  failure.reason = "no track description: " + failure.Reason();
  return failure;
}

// Makes the track's folder (with the folders above it that the template names) unless it is
// there already. Safe when several workers make the same folder at once.
bool EnsureFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return true;
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}

// Where a download continues the partial file a row names: from the recorded length when the
// file holds at least that much of a version that can be named (bytes past it were never
// recorded and are cut off when the rest arrives); else from the start.
ResumePoint ResumeFrom(const PartialDownload& partial, const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  ResumePoint resume;
  if (!error && partial.length > 0 && static_cast<std::int64_t>(size) >= partial.length &&
      partial.validatorKind != ValidatorKind::kNone && !partial.validator.empty()) {
    resume.length = partial.length;
    resume.validator = partial.validator;
  }
  return resume;
}

// The facts of a track's partial download besides its version and length.
PartialDownload PartialRow(const Text& origin, const Text& trackId, const Text& playPath,
                           const std::filesystem::path& file,
                           const std::filesystem::path& outputFolder) {
  PartialDownload row;
  row.origin = origin;
  row.trackId = trackId;
  row.relativePath = file.lexically_relative(outputFolder);
  row.audioAddress = playPath;
  return row;
}

// One track's turn at the audio downloads (AudioTurns): given up on destruction unless taken,
// and then released on destruction.
class AudioTurn {
 public:
  AudioTurn(AudioTurns* turns, std::size_t index) : turns_(turns), index_(index) {}
  AudioTurn(const AudioTurn&) = delete;
  AudioTurn& operator=(const AudioTurn&) = delete;
  ~AudioTurn() {
    if (turns_ == nullptr) return;
    if (taken_) {
      turns_->Release();
    } else {
      turns_->Pass(index_);
    }
  }
  /// Waits for the turn; false when the run is interrupted meanwhile. True without turns.
  bool Take() {
    if (turns_ == nullptr) return true;
    taken_ = turns_->Acquire(index_);
    return taken_;
  }

 private:
  AudioTurns* turns_;
  std::size_t index_;
  bool taken_ = false;
};

}  // namespace

TrackDownloader::TrackDownloader(Text origin, RetryPolicy policy, PageSource& pages,
                                 AudioSource& audio, TrackKeeping keeping, TrackNaming naming)
    : origin_(std::move(origin)),
      policy_(std::move(policy)),
      pages_(pages),
      audio_(audio),
      keeping_(keeping),
      naming_(std::move(naming)) {}

TrackPlace TrackDownloader::PlaceOf(const std::filesystem::path& outputFolder,
                                    const TrackTitle& title, const Text& albumTitle,
                                    const Text& trackId, int position) const {
  TrackFields fields;
  fields.title = title.utf8;
  fields.album = ToUtf8(albumTitle);
  fields.id = ToUtf8(trackId);
  fields.publisher = naming_.publisher;
  fields.n = position;
  fields.count = naming_.trackCount;
  const OutputTemplate& output = naming_.output != nullptr ? *naming_.output : defaultTemplate_;
  return output.Place(outputFolder, fields);
}

bool TrackDownloader::TakeDescriptionSlot() {
  if (keeping_.descriptionsAtOnce <= 0) return true;
  std::unique_lock lock(mutex_);
  if (!descriptionDone_.wait(lock, InterruptToken(),
                             [this] { return describing_ < keeping_.descriptionsAtOnce; })) {
    return false;
  }
  ++describing_;
  return true;
}

void TrackDownloader::GiveDescriptionSlot() {
  if (keeping_.descriptionsAtOnce <= 0) return;
  {
    std::lock_guard lock(mutex_);
    --describing_;
  }
  descriptionDone_.notify_one();
}

TrackResult TrackDownloader::Fetch(std::size_t index, int position, const Text& trackId,
                                   const std::filesystem::path& outputFolder,
                                   const TitleKnown& titleKnown, const DownloadProgress& progress) {
  TrackResult result;
  result.trackId = trackId;
  // A track that ends before its audio gives up its turn, whichever way it ends.
  AudioTurn turn(keeping_.audioTurns, index);
  if (keeping_.archive != nullptr) {
    // A track saved by an earlier run, its file still in place, costs no request at all.
    const auto saved = keeping_.archive->FindSaved(origin_, trackId, outputFolder);
    if (saved.ok() && saved.value) {
      result.title = TrackTitle::Of(saved.value->title);
      result.albumTitle = saved.value->albumTitle;
      result.file = outputFolder / saved.value->relativePath;
      result.skipped = SkipReason::kArchived;
      titleKnown(result.title);
      if (keeping_.names != nullptr) {
        keeping_.names->Plan(
            index, PlaceOf(outputFolder, result.title, result.albumTitle, trackId, position));
      }
      return result;
    }
  }
  const Text address = TextConcat({origin_, "/tracks/", trackId, ".json"});
  JsonObject json;
  if (!TakeDescriptionSlot()) {
    result.outcome = Outcome::Failure(FailureKind::kInterrupted, "interrupted");
    titleKnown(result.title);
    if (keeping_.names != nullptr) keeping_.names->NoName(index);
    return result;
  }
  Outcome fetched = RunWithRetries(policy_, gate_, AddressHost(address), [&](int) {
    PageRead answer = pages_.Description(address);
    if (!answer.ok()) return DescriptionFailure(std::move(answer.outcome));
    if (!json.Parse(answer.body)) answer.outcome.Fail(FailureKind::kNotJson, std::string());
    return std::move(answer.outcome);
  });
  GiveDescriptionSlot();
  const Text playPath = json.GetText("play_path");
  result.albumTitle = json.GetText("album_title");
  result.title = TrackTitle::Of(json.GetText("title"));
  titleKnown(result.title);
  result.place = PlaceOf(outputFolder, result.title, result.albumTitle, trackId, position);
  if (!fetched.done()) {
    if (keeping_.names != nullptr) keeping_.names->NoName(index);
    result.outcome = std::move(fetched);
    return result;
  }
  if (keeping_.names != nullptr) {
    const std::optional<std::filesystem::path> planned = keeping_.names->Plan(index, result.place);
    std::error_code error;
    if (planned && std::filesystem::is_regular_file(*planned, error) &&
        std::filesystem::file_size(*planned, error) > 0 && !error) {
      result.file = *planned;
      result.skipped = SkipReason::kFileExists;
      return result;
    }
  }
  if (Interrupted()) {
    result.outcome = Outcome::Failure(FailureKind::kInterrupted, "interrupted");
    return result;
  }
  if (!turn.Take()) {
    result.outcome = Outcome::Failure(FailureKind::kInterrupted, "interrupted");
    return result;
  }
  result.outcome = FetchAudio(playPath, outputFolder, position, result, progress);
  return result;
}

void TrackDownloader::SweepOnce(const std::filesystem::path& folder) {
  {
    std::lock_guard lock(mutex_);
    if (!swept_.insert(folder).second) return;
  }
  RemoveAbandonedPendingFiles(folder);
}

TrackDownloader::AudioTarget TrackDownloader::AudioFile(const std::filesystem::path& outputFolder,
                                                        const TrackResult& result,
                                                        ResumePoint& resume) {
  AudioTarget target;
  if (keeping_.archive != nullptr) {
    const auto partial = keeping_.archive->FindPartial(origin_, result.trackId);
    if (partial.ok() && partial.value) {
      PendingFile named = PendingFile::Named(outputFolder / partial.value->relativePath, true);
      if (named.taken()) {
        // Another run is downloading this very track into it: it is left alone.
        target.failure =
            Outcome::Failure(FailureKind::kOther, "partial file in use by another run");
        return target;
      }
      if (named.ok()) {
        resume = ResumeFrom(*partial.value, named.path());
        target.recorded = true;
        target.validator = partial.value->validator;
        target.length = partial.value->length;
        target.partial = true;
        target.file = std::move(named);
        return target;
      }
    }
    std::filesystem::path partName = result.place.File();
    partName += ".part";
    PendingFile named = PendingFile::Named(partName, true);
    if (named.ok() && named.existed()) {
      // Left by a run that is gone: taken over (and started over) unless it is another track's.
      const auto other =
          keeping_.archive->PartialFileRecorded(named.path().lexically_relative(outputFolder));
      if (!other.ok() || other.value) named.Keep();
    }
    if (named.ok()) {
      target.partial = true;
      target.file = std::move(named);
      return target;
    }
    // In use (another track of that title, of this run or another) or not to be made.
  }
  target.file = PendingFile(result.place.folder);
  if (!target.file.ok())
    target.failure = Outcome::Failure(FailureKind::kFileSystem,
                                      FileErrorReason(target.file.error(), "cannot create file"));
  return target;
}

std::optional<std::string> TrackDownloader::Tag(const PendingFile& file, int position,
                                                const TrackResult& result) const {
  if (!naming_.tags) return std::nullopt;
  TrackTags tags;
  tags.title = result.title.utf8;
  tags.album = ToUtf8(result.albumTitle);
  tags.artist = naming_.publisher;
  tags.number = position;
  tags.count = naming_.trackCount;
  return WriteTrackTags(file.path(), tags);
}

Outcome TrackDownloader::FetchAudio(const Text& playPath, const std::filesystem::path& outputFolder,
                                    int position, TrackResult& result,
                                    const DownloadProgress& progress) {
  if (playPath.empty()) return Outcome::Failure(FailureKind::kOther, "no audio address");
  const std::filesystem::path& folder = result.place.folder;
  if (!EnsureFolder(folder)) {
    return Outcome::Failure(FailureKind::kFileSystem, "cannot create the album folder");
  }
  SweepOnce(folder);
  // The path goes to the download as it is: a folder name that is no valid UTF-8 still works.
  ResumePoint resume;
  AudioTarget target = AudioFile(outputFolder, result, resume);
  PendingFile& pending = target.file;
  if (!pending.ok()) return target.failure;
  std::optional<PartialRecord> record;
  if (target.partial) {
    record.emplace(*keeping_.archive,
                   PartialRow(origin_, result.trackId, playPath, pending.path(), outputFolder),
                   pending);
    if (target.recorded) record->Recorded(target.validator, target.length);
  }
  const DownloadProgress watched = [&](std::int64_t bytes, std::int64_t total) {
    if (record) record->Observe(resume, bytes, total);
    if (progress) progress(bytes, total);
  };
  Outcome outcome = RunWithRetries(policy_, gate_, AddressHost(ToUtf8(playPath)), [&](int) {
    return audio_.Download(playPath, pending.path(), resume, watched);
  });
  if (!outcome.done()) {
    // Kept for the next run when the transfer stopped part-way; a file the disk refused (full,
    // say) goes, so that it neither fills the disk nor is continued there. Such a failure is
    // permanent, so it is the last try's.
    const bool diskRefused = outcome.kind == FailureKind::kFileSystem;
    if (record && !diskRefused && record->KeepFor(resume)) {
      pending.Keep();
    } else if (record) {
      record->Forget();
    }
    return outcome;
  }
  if (naming_.tags) {
    // The tag changes the file's bytes: from here on the partial file is no longer the server's
    // bytes to continue, so its record goes first (a run killed now leaves an unrecorded file,
    // which the next run starts over). A failed tag fails the track; the file goes with it.
    if (record) record->Forget();
    if (std::optional<std::string> failure = Tag(pending, position, result)) {
      outcome.Fail(FailureKind::kFileSystem, std::move(*failure));
      return outcome;
    }
  }
  if (keeping_.archive != nullptr) {
    // Hashed here, on the worker, while the file is still locked for this run (no other run
    // writes it), so the thread that commits in order never waits for it; after the tag, so the
    // archive holds the size and digest of the file as saved.
    if (std::optional<std::string> digest = FileSha256Hex(pending.path())) result.sha256 = *digest;
  }
  result.audio.emplace(std::move(pending));
  return outcome;
}

}  // namespace quellora
