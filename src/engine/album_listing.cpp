// What a search page lists: one title block and one publisher block per album.
#include <vector>

#include "engine/album_core.h"
#include "runtime/markers.h"
#include "runtime/program_text.h"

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

}  // namespace quellora
