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
  // The template's {publisher} and {count}: the album as listed and collected.
  DownloadSettings download = settings_.download;
  const int k = TextToInt(AlbumIndexAnswer);
  if (AlbumTable.DimensionCount() == 2 && k >= 1 && k <= AlbumTable.DimensionSize(1)) {
    download.albumPublisher = AlbumTable.At(k, 3);
  }
  download.albumTrackCount = count;
  tally_ = quellora::DownloadTracks(download, tracks, observer_, settings_.sources);
}

}  // namespace quellora
