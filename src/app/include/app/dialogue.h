// The three-question console dialogue and the workflow steps between its questions. The dialogue
// holds its own state (the answers, the album table, the collected track ids, the tally); what it
// needs from the command line comes in one value. Albums given by their addresses skip the first
// two questions: each is collected and downloaded in turn.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/album_address.h"
#include "engine/download_observer.h"
#include "engine/download_run.h"
#include "engine/sources.h"
#include "engine/track_selection.h"
#include "runtime/process.h"
#include "runtime/text.h"

namespace quellora {

/// Answers to the dialogue's questions given on the command line (--album, --index, --all), in
/// the program's code page. A question with an answer here is still asked (its prompt is
/// written) but not read from the console.
struct GivenAnswers {
  std::optional<Text> albumName;
  std::optional<Text> albumIndex;
  std::optional<Text> downloadMode;
};

/// What the dialogue needs from the command line.
struct DialogueSettings {
  /// The download run's settings; download.origin (program code page, no trailing slash) is also
  /// the origin every page address is built from.
  DownloadSettings download;
  GivenAnswers answers;
  /// The positions of the collected tracks that are downloaded (--tracks).
  TrackSelection tracks;
  /// Where pages, descriptions and audio come from; nullptr members mean the program's own over
  /// HTTP. Not owned.
  DownloadSources sources;
  /// Albums given by their addresses, in order; empty: the dialogue asks for a name and an index.
  /// Each address's origin is the one its album's pages and descriptions are read from.
  std::vector<AlbumAddress> addresses;
};

class Dialogue {
 public:
  /// observer hears the listing, the album chosen and the download (not owned).
  Dialogue(DialogueSettings settings, DownloadObserver& observer);

  /// Asks for the album name, the album index and the download mode, running the steps between
  /// the questions; with addresses in the settings, collects each of those albums in turn instead
  /// and asks the download mode for each. Once Interrupted() (a signal, or standard output that
  /// failed) it asks nothing further. Returns the facts of the run it knows for the exit code
  /// (RunExitCode), over every album: the signal, whether a page could not be fetched (each said
  /// on stderr), whether a track could not be saved. Standard output and the events file are
  /// main's.
  RunFacts Run();

  /// Fetches the search page at SearchAddress (twice, unless the first fetch failed), lists the
  /// albums found and fills AlbumTable.
  void SearchAlbums();
  /// Fetches the pages of the album AlbumIndexAnswer chose and appends every track id to
  /// TrackIds.
  void CollectTracks();
  /// Fetches the pages of the album at album's address, with album's origin from now on, and
  /// makes TrackIds its track ids.
  void CollectTracksAt(const AlbumAddress& album);
  /// Saves the chosen tracks of TrackIds in their album folders; adds them to the tally.
  void DownloadTracks();

  /// How the tracks of every album downloaded so far ended, added together.
  const DownloadTally& tally() const { return tally_; }

  /// The album name as typed, then the complete search address built from it.
  Text SearchAddress;
  /// The album index as typed.
  Text AlbumIndexAnswer;
  /// The download mode as typed.
  Text DownloadModeAnswer;
  /// The ids of the chosen album's tracks, in page order; empty ids included.
  TextArray TrackIds;
  /// One row per album found: name, link below the origin, publisher. Empty until a search
  /// fills it.
  Array<Text> AlbumTable;

 private:
  void Converse();
  /// The steps of one album given by its address: collection, counts, mode, download.
  void DownloadAlbumAt(const AlbumAddress& album);
  /// The two count lines of TrackIds and the mode prompt.
  void WriteCountsAndModePrompt();
  /// Reads the download mode and downloads for mode 1.
  void AskModeAndDownload();
  /// Appends the track ids of the album at the origin + link to TrackIds, each failed page said
  /// on stderr; the name the album page gives the album (empty when none).
  Text CollectAlbum(const Text& link);
  void NoteTracksPastTheEnd() const;
  /// Whether the chosen tracks start downloading while the track list is still collected: the
  /// mode is given as 1 (--all), so nothing is asked after the counts, with several jobs, and
  /// no track's place or tag needs the album's number of tracks before it is known.
  bool StreamsDownloads() const;
  /// The download run's settings for the album being run: the template's {publisher}.
  DownloadSettings AlbumDownloadSettings() const;
  /// Writes "quellora-dl: <line>" to stderr and makes the run end with kExitPagesFailed.
  void ReportPageFailure(const std::string& line);

  /// The page source of the steps: the settings' own, else webPages_.
  PageSource& Pages();

  DialogueSettings settings_;
  DownloadObserver& observer_;
  WebPageSource webPages_;
  DownloadTally tally_;
  bool pagesFailed_ = false;
  /// The owner segment of the album address being run ("u1"), the template's {publisher} where
  /// no listing names one; empty in the dialogue.
  Text addressOwner_;
  /// The run of the album being collected when its downloads start during the collection
  /// (StreamsDownloads); it is finished after the counts, or dropped after an interrupt.
  std::unique_ptr<DownloadRun> streamed_;
};

}  // namespace quellora
