// SearchAlbums: the search page, cut into one title block and one publisher
// block per album.
#include <vector>

#include "app/album_core.h"
#include "app/globals.h"
#include "app/page_source.h"
#include "app/program_text.h"
#include "app/workflow.h"
#include "control_characters.h"
#include "run_events.h"
#include "runtime/console.h"
#include "runtime/interrupt.h"
#include "runtime/markers.h"

namespace quellora {

std::vector<AlbumListing> AlbumsOnSearchPages(const Text& titlesPage, const Text& publishersPage) {
  TextArray titleBlocks;
  TextArray publisherBlocks;
  TextBetweenAll(titlesPage, "<div class=\"info title\">", "</div>", titleBlocks);
  TextBetweenAll(publishersPage, "<div class=\"info last\">", "</div>", publisherBlocks);
  const int n = ArrayElementCount(titleBlocks);
  if (n != ArrayElementCount(publisherBlocks)) return {};
  const Text openTitle = ProgramText("《");
  const Text closeTitle = ProgramText("》");
  std::vector<AlbumListing> albums;
  for (int i = 1; i <= n; ++i) {
    const Text& titleBlock = titleBlocks.At(i);
    Text name = TextBetween(titleBlock, "hashlink>", "</a>", 1);
    name = ReplaceSeveral(name, std::nullopt, 1, false, openTitle, "", closeTitle, "");
    albums.push_back({TextRemoveSpaces(name),
                      TextRemoveSpaces(TextBetween(titleBlock, "<a href=\"", "\" hashlink>")),
                      TextRemoveSpaces(TextBetween(publisherBlocks.At(i), "hashlink>", "<i"))});
  }
  return albums;
}

void SearchAlbums() {
  const Text titlesPage = FetchPage(SearchAddress);
  // The same address once more: the publishers are cut from the second answer.
  const Text publishersPage = FetchPage(SearchAddress);
  if (Interrupted()) return;  // the run is being stopped: nothing is listed

  const Text separator = ProgramText("\r\n*********************\r\n");
  ConsoleWrite(separator);
  const std::vector<AlbumListing> albums = AlbumsOnSearchPages(titlesPage, publishersPage);
  RunEvents().AlbumsListed(albums);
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
