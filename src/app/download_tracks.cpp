// DownloadTracks: the chosen tracks of the collected list, handed to the download run.
#include <vector>

#include "app/dialogue.h"
#include "engine/download_run.h"

namespace quellora {

void Dialogue::DownloadTracks() {
  const int count = ArrayElementCount(TrackIds);
  if (count <= 0) return;  // no track: no worker, no closing line
  // Only the chosen positions (--tracks) are requested; the others never are.
  std::vector<RunTrack> tracks;
  for (int position = 1; position <= count; ++position) {
    if (settings_.tracks.Contains(position)) tracks.push_back({position, TrackIds.At(position)});
  }
  // The template's {publisher} and {count}: the album as listed and collected. No listing names
  // the publisher of an album given by its address: the owner segment of its link stands in.
  DownloadSettings download = settings_.download;
  const int k = TextToInt(AlbumIndexAnswer);
  if (!addressOwner_.empty()) {
    download.albumPublisher = addressOwner_;
  } else if (AlbumTable.DimensionCount() == 2 && k >= 1 && k <= AlbumTable.DimensionSize(1)) {
    download.albumPublisher = AlbumTable.At(k, 3);
  }
  download.albumTrackCount = count;
  const DownloadTally run =
      quellora::DownloadTracks(download, tracks, observer_, settings_.sources);
  tally_.saved += run.saved;
  tally_.failed += run.failed;
  tally_.skipped += run.skipped;
}

}  // namespace quellora
