/*
 * Downloads one track in two steps: it fetches the track's JSON description from origin_ under
 * /tracks/, then fetches the audio named by its play_path into a folder named after the album.
 * Each step runs under RunWithRetries with the shared policy_ and gate_, keyed by the host of the
 * address it asks. The audio step borrows a transfer handle from a pool guarded by mutex_ and
 * gives it back afterwards, so threads fetching several tracks reuse handles. The outcome, title,
 * folder and finished file are gathered in one TrackResult.
 */
#include "app/track_fetch.h"

#include <system_error>
#include <utility>

#include "app/page_source.h"
#include "http/address_host.h"
#include "runtime/codepage.h"
#include "runtime/download.h"
#include "runtime/interrupt.h"
#include "runtime/retry_loop.h"
#include "safe_name.h"
#include "script/json_object.h"

namespace quellora {
namespace {

// A failed try of the description, its reason saying what was missing.
FailedTry DescriptionFailure(FailedTry failure) {
  // Interrupted and not-JSON failures pass through unchanged; for any other kind an empty reason
  // is first replaced by DefaultReason of the kind and status.
  if (failure.kind == FailureKind::kInterrupted || failure.kind == FailureKind::kNotJson) {
    return failure;
  }
  const std::string reason =
      failure.reason.empty() ? DefaultReason(failure.kind, failure.status) : failure.reason;
  failure.reason = "no track description: " + reason;
  return failure;
}

// Makes the album folder (one level) unless it is there already. Safe when several workers make
// the same folder at once.
bool EnsureFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return true;
  // The error of create_directory is not looked at: if another worker made the folder in between,
  // the second is_directory check still reports success.
  std::filesystem::create_directory(folder, error);
  return std::filesystem::is_directory(folder, error);
}

}  // namespace

TrackDownloader::TrackDownloader(Text origin, RetryPolicy policy, TransferPolicy limits)
    : origin_(std::move(origin)), policy_(std::move(policy)), limits_(limits) {}

CurlEasy TrackDownloader::BorrowHandle() {
  std::lock_guard lock(mutex_);
  // An empty pool gives a new default-constructed handle; the pool grows only through
  // ReturnHandle.
  if (idleHandles_.empty()) return CurlEasy();
  CurlEasy handle = std::move(idleHandles_.back());
  idleHandles_.pop_back();
  return handle;
}

void TrackDownloader::ReturnHandle(CurlEasy handle) {
  std::lock_guard lock(mutex_);
  idleHandles_.push_back(std::move(handle));
}

TrackResult TrackDownloader::Fetch(const Text& trackId, const std::filesystem::path& outputFolder,
                                   const TitleKnown& titleKnown, const DownloadProgress& progress) {
  TrackResult result;
  result.trackId = trackId;
  // Example: origin "O" and id "42" give "O/tracks/42.json".
  const Text address = TextConcat({origin_, "/tracks/", trackId, ".json"});
  JsonObject json;
  // json lives outside the try, so the body parsed by the last successful try is the one read
  // below; a body that fails to parse counts as a failed try of kind kNotJson.
  Outcome fetched =
      RunWithRetries(policy_, gate_, AddressHost(address), [&](int) -> std::optional<FailedTry> {
        DescriptionAnswer answer = FetchDescription(address);
        if (answer.failure) return DescriptionFailure(std::move(*answer.failure));
        if (!json.Parse(answer.body)) return FailedTry::Of(FailureKind::kNotJson);
        return std::nullopt;
      });
  // The fields are read and titleKnown is called before the outcome is checked, whatever the
  // description step gave.
  const Text playPath = json.GetText("play_path");
  const Text albumTitle = json.GetText("album_title");
  result.title = json.GetText("title");
  titleKnown(result.title);
  if (!fetched.saved()) {
    result.outcome = std::move(fetched);
    return result;
  }
  // An interruption between the two steps ends here as a permanent outcome, before any folder or
  // file is made.
  if (Interrupted()) {
    result.outcome = Outcome::Permanent(DefaultReason(FailureKind::kInterrupted, 0));
    return result;
  }
  result.outcome =
      FetchAudio(playPath, outputFolder / SafeName(ToUtf8(albumTitle)), result, progress);
  return result;
}

Outcome TrackDownloader::FetchAudio(const Text& playPath, const std::filesystem::path& folder,
                                    TrackResult& result, const DownloadProgress& progress) {
  if (playPath.empty()) return Outcome::Permanent("no audio address");
  // create_directory makes one level only, so outputFolder itself must already exist.
  if (!EnsureFolder(folder)) return Outcome::Permanent("cannot create the album folder");
  // The path goes to the download as it is: a folder name that is no valid UTF-8 still works.
  PendingFile pending(folder);
  if (!pending.ok()) return Outcome::Permanent("cannot create file");
  // resume is declared outside the retry loop so each try continues from what earlier tries wrote
  // into pending; the one handle serves every try.
  ResumePoint resume;
  CurlEasy handle = BorrowHandle();
  Outcome outcome = RunWithRetries(
      policy_, gate_, AddressHost(ToUtf8(playPath)), [&](int) -> std::optional<FailedTry> {
        const DownloadResult download =
            HttpDownloadResumable(handle, limits_, playPath, pending.path(), resume, progress);
        if (download.ok) return std::nullopt;
        return download.AsFailedTry();
      });
  // Only a handle that still tests true goes back to the pool.
  if (handle) ReturnHandle(std::move(handle));
  // On success pending moves into result.audio and outlives this call; otherwise it is destroyed
  // when this method returns.
  if (outcome.saved()) {
    result.folder = folder;
    result.audio.emplace(std::move(pending));
  }
  return outcome;
}

}  // namespace quellora
