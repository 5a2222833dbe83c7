/*
 * Defines the shared dialogue state with its starting values. InitGlobals empties only the track
 * ids, album table and tally, leaving the answers, origin and settings as set. ReleaseGlobals
 * empties the texts and arrays and merely forgets the archive pointer.
 */
#include "app/globals.h"

#include "app/build_config.h"

namespace quellora {

Text SearchAddress;
Text AlbumIndexAnswer;
Text DownloadModeAnswer;
TextArray TrackIds;
Array<Text> AlbumTable;
Text ServiceOrigin = kBuiltInOrigin;
std::filesystem::path OutputDirectory;
int DownloadJobs = 4;
RetrySettings DownloadRetries;
DownloadArchive* Archive = nullptr;
bool SkipExisting = false;
GivenAnswers CommandLineAnswers;
TrackSelection ChosenTracks;
DownloadTally DownloadOutcome;

void InitGlobals() {
  TrackIds = TextArray();
  AlbumTable = Array<Text>();
  DownloadOutcome = DownloadTally();
}

void ReleaseGlobals() {
  SearchAddress = Text();
  AlbumIndexAnswer = Text();
  TrackIds = TextArray();
  DownloadModeAnswer = Text();
  AlbumTable = Array<Text>();
  Archive = nullptr;
}

}  // namespace quellora
