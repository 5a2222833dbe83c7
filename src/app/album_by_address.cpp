// An album given by its address: no search and no listing; the album is collected from its own
// origin, then counted, and downloaded in mode 1, as one chosen by its index.
#include "app/dialogue.h"
#include "runtime/console.h"
#include "runtime/interrupt.h"
#include "runtime/program_text.h"

namespace quellora {

void Dialogue::CollectTracksAt(const AlbumAddress& album) {
  // Each album starts its own list; the descriptions of its tracks come from its origin too.
  TrackIds = TextArray();
  settings_.download.origin = album.origin;
  addressOwner_ = album.owner;
  const Text name = CollectAlbum(album.link);
  // A collection cut short by an interrupt chose nothing.
  if (!Interrupted()) observer_.AlbumChosen({0, name, album.address, ArrayElementCount(TrackIds)});
}

void Dialogue::DownloadAlbumAt(const AlbumAddress& album) {
  ConsoleWrite(ProgramText("\r\n提示信息：正在查询请稍候...\r\n"));
  CollectTracksAt(album);
  if (Interrupted()) return;
  WriteCountsAndModePrompt();
  AskModeAndDownload();
}

}  // namespace quellora
