// The program-wide state shared by the steps of the dialogue. It lives from start-up to the end
// of the process; ReleaseGlobals (an exit hook) frees it.
#pragma once

#include <filesystem>
#include <optional>

#include "app/track_selection.h"
#include "runtime/retry_policy.h"
#include "runtime/text.h"

namespace quellora {

class DownloadArchive;

/// The album name as typed, then the complete search address built from it.
extern Text SearchAddress;
/// The album index as typed.
extern Text AlbumIndexAnswer;
/// The download mode as typed.
extern Text DownloadModeAnswer;
/// The ids of the chosen album's tracks, in page order; empty ids included.
extern TextArray TrackIds;
/// One row per album found: name, link below the origin, publisher. Empty until a search fills it.
extern Array<Text> AlbumTable;

/// The service origin every address is built from: scheme and host, no trailing slash.
/// Set before ProgramMain runs (the built-in origin or --origin); InitGlobals leaves it alone.
extern Text ServiceOrigin;
/// Where album folders go (absolute); empty means the current directory, read anew per track.
extern std::filesystem::path OutputDirectory;

/// How many tracks download at the same time (--jobs); set before ProgramMain runs.
extern int DownloadJobs;
/// How a track's transient failures are tried again (--retries, --retry-wait); set before
/// ProgramMain runs.
extern RetrySettings DownloadRetries;

/// The download archive of this run (--archive), or nullptr. main owns it and keeps it open
/// until the process ends; it may be used from any thread (see app/download_archive.h).
extern DownloadArchive* Archive;
/// Whether tracks the archive lists as saved are skipped (--skip-existing); set before
/// ProgramMain runs.
extern bool SkipExisting;

/// Answers to the dialogue's questions given on the command line (--album, --index, --all), in
/// the program's code page. A question with an answer here is still asked (its prompt is
/// written) but not read from the console. Set before ProgramMain runs.
struct GivenAnswers {
  std::optional<Text> albumName;
  std::optional<Text> albumIndex;
  std::optional<Text> downloadMode;
};
extern GivenAnswers CommandLineAnswers;

/// The positions of the collected tracks that are downloaded (--tracks); every track by default.
/// Set before ProgramMain runs.
extern TrackSelection ChosenTracks;

/// Outcome of the downloads of this run, read for the exit code.
struct DownloadTally {
  int saved = 0;
  int failed = 0;
  /// Tracks not downloaded because their file was there already; they count as success.
  int skipped = 0;
};
extern DownloadTally DownloadOutcome;

/// Creates TrackIds and AlbumTable as empty one-dimensional arrays.
void InitGlobals();
/// Exit hook: frees SearchAddress, AlbumIndexAnswer, TrackIds, DownloadModeAnswer, AlbumTable,
/// and forgets Archive (its owner closes it afterwards).
void ReleaseGlobals();

}  // namespace quellora
