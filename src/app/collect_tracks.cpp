// CollectTracks: the track ids of the album the user chose, appended to TrackIds; the collection
// itself, shared with the albums given by their addresses.
#include "app/dialogue.h"
#include "engine/album_core.h"
#include "engine/page_reader.h"
#include "runtime/interrupt.h"

namespace quellora {
namespace {

// The number of rows of an album table; 0 when no search has filled it.
int AlbumRowCount(const Array<Text>& albumTable) {
  if (albumTable.DimensionCount() != 2) return 0;
  return albumTable.DimensionSize(1);
}

}  // namespace

bool Dialogue::StreamsDownloads() const {
  const DownloadSettings& download = settings_.download;
  const std::optional<Text>& mode = settings_.answers.downloadMode;
  return download.jobs > 1 && mode && TextCompare(*mode, "1") == 0 && !download.tags &&
         !download.output.UsesCount();
}

Text Dialogue::CollectAlbum(const Text& link) {
  PageReader reader(Pages(), settings_.download.retries);
  const PageFetcher fetch = [&reader](std::string_view address) { return reader.Read(address); };
  // With the answers given, the chosen tracks of each page start downloading as soon as the page
  // is in; the run is told and committed after the counts, as one started then would be.
  PageIdsFound found;
  int position = ArrayElementCount(TrackIds);
  if (StreamsDownloads()) {
    streamed_ =
        std::make_unique<DownloadRun>(AlbumDownloadSettings(), observer_, settings_.sources);
    found = [this, &position](const std::vector<Text>& ids) {
      std::vector<RunTrack> chosen;
      for (const Text& id : ids) {
        if (settings_.tracks.Contains(++position)) chosen.push_back({position, id});
      }
      streamed_->Add(chosen);
    };
  }
  const TrackCollection collection =
      AlbumTrackIds(settings_.download.origin, link, fetch, settings_.download.jobs, found);
  // A collection cut short by an interrupt downloads nothing: what started is dropped.
  if (Interrupted()) streamed_.reset();
  for (const Text& id : collection.ids) TrackIds.Append(id);
  // The tracks of the pages that arrived are still offered, as before; the run's exit code says
  // that the list may be short.
  for (const std::string& failure : collection.failures) ReportPageFailure(failure);
  return collection.name;
}

void Dialogue::CollectTracks() {
  // An index outside the listed rows (or with nothing listed) selects no album.
  const int k = TextToInt(AlbumIndexAnswer);
  if (k < 1 || k > AlbumRowCount(AlbumTable)) return;
  CollectAlbum(AlbumTable.At(k, 2));
  // A collection cut short by an interrupt chose nothing.
  if (!Interrupted()) {
    observer_.AlbumChosen({k, AlbumTable.At(k, 1), "", ArrayElementCount(TrackIds)});
  }
}

}  // namespace quellora
