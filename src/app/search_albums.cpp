// SearchAlbums: the search page, fetched twice, listed on the console with one title and one
// publisher per album.
#include <vector>

#include "app/dialogue.h"
#include "engine/album_core.h"
#include "engine/page_reader.h"
#include "present/control_characters.h"
#include "runtime/console.h"
#include "runtime/interrupt.h"
#include "runtime/program_text.h"

namespace quellora {

void Dialogue::SearchAlbums() {
  PageReader reader(Pages(), settings_.download.retries);
  const PageRead titles = reader.Read(SearchAddress);
  // The same address once more: the publishers are cut from the second answer. After a failed
  // first answer there is nothing to list, so it is not asked for.
  const PageRead publishers = titles.ok() ? reader.Read(SearchAddress) : PageRead();
  if (Interrupted()) return;  // the run is being stopped: nothing is listed
  // A search that failed lists nothing, as one that found nothing does, and says why on stderr.
  // A 404 is how some services say that nothing matched: it is not reported.
  const PageRead& failed = titles.ok() ? publishers : titles;
  if (!failed.ok() && failed.outcome.FailedStatus() != 404) {
    ReportPageFailure("search page: " + failed.outcome.reason);
  }

  const Text separator = ProgramText("\r\n*********************\r\n");
  ConsoleWrite(separator);
  const std::vector<AlbumListing> albums = AlbumsOnSearchPages(titles.body, publishers.body);
  observer_.AlbumsListed(albums);
  // No album found: a table of zero rows does not exist, so it stays empty and unfilled.
  if (albums.empty()) return;

  const int n = static_cast<int>(albums.size());
  AlbumTable.Redim({n, 3});
  for (int i = 1; i <= n; ++i) {
    const AlbumListing& album = albums[static_cast<std::size_t>(i - 1)];
    AlbumTable.At(i, 1) = album.name;
    AlbumTable.At(i, 2) = album.link;
    AlbumTable.At(i, 3) = album.publisher;

    ConsoleWrite(TextConcat({ProgramText("\r\n序号："), ToText(i), "\r\n"}));
    // Names and publishers come from the network: no control character reaches the console.
    ConsoleWrite(TextConcat({ProgramText("\r\n专辑名："), ReplaceControlCharacters(album.name)}));
    ConsoleWrite(
        TextConcat({ProgramText("\r\n发布人："), ReplaceControlCharacters(album.publisher)}));
    ConsoleWrite(separator);
  }
}

}  // namespace quellora
