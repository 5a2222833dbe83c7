// DownloadTracks: the chosen tracks of the collected list, handed to the download run.
#include <memory>
#include <vector>

#include "app/dialogue.h"
#include "engine/download_run.h"

namespace quellora {

DownloadSettings Dialogue::AlbumDownloadSettings() const {
  // The template's {publisher}: the album as listed. No listing names the publisher of an album
  // given by its address: the owner segment of its link stands in.
  DownloadSettings download = settings_.download;
  const int k = TextToInt(AlbumIndexAnswer);
  if (!addressOwner_.empty()) {
    download.albumPublisher = addressOwner_;
  } else if (AlbumTable.DimensionCount() == 2 && k >= 1 && k <= AlbumTable.DimensionSize(1)) {
    download.albumPublisher = AlbumTable.At(k, 3);
  }
  return download;
}

void Dialogue::DownloadTracks() {
  // A run started during the collection already has the chosen tracks; it is this album's.
  const std::unique_ptr<DownloadRun> streamed = std::move(streamed_);
  const int count = ArrayElementCount(TrackIds);
  if (count <= 0) return;  // no track: no closing line (a started run has none to drop)
  DownloadTally run;
  if (streamed) {
    run = streamed->Finish(count);
  } else {
    // Only the chosen positions (--tracks) are requested; the others never are.
    std::vector<RunTrack> tracks;
    for (int position = 1; position <= count; ++position) {
      if (settings_.tracks.Contains(position)) tracks.push_back({position, TrackIds.At(position)});
    }
    // {count}: the album as collected.
    DownloadSettings download = AlbumDownloadSettings();
    download.albumTrackCount = count;
    run = quellora::DownloadTracks(download, tracks, observer_, settings_.sources);
  }
  tally_.saved += run.saved;
  tally_.failed += run.failed;
  tally_.skipped += run.skipped;
}

}  // namespace quellora
