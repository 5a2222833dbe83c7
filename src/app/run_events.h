// What the dialogue's steps tell about a run besides the console: the albums a search listed and
// the album chosen. The events file (event_log.h) listens; without a sink the calls do nothing.
#pragma once

#include <vector>

#include "app/album_core.h"
#include "runtime/text.h"

namespace quellora {

/// Hears the dialogue's steps. Called on the thread that runs the dialogue.
class RunEventSink {
 public:
  virtual ~RunEventSink() = default;
  /// A search listed these albums (none when nothing was found), numbered from 1 in order.
  virtual void AlbumsListed(const std::vector<AlbumListing>& albums) { (void)albums; }
  /// The album at index (from 1) was chosen and its track list collected: trackCount ids.
  virtual void AlbumChosen(int index, const Text& name, int trackCount) {
    (void)index, (void)name, (void)trackCount;
  }
};

/// The sink of this process's dialogue steps: the one set, else one that does nothing.
RunEventSink& RunEvents();
/// Sets the sink (not owned; it must outlive the dialogue), nullptr for none. Not thread-safe:
/// call before the dialogue starts.
void SetRunEventSink(RunEventSink* sink);

}  // namespace quellora
