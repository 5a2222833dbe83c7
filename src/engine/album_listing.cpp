// Album names as the service's pages give them: what a search page lists (one title block and
// one publisher block per album) and the heading of an album page.
#include <vector>

#include "engine/album_core.h"
#include "runtime/markers.h"
#include "runtime/program_text.h"
#include "script/regex_object.h"

namespace quellora {
namespace {

// A name as the listing prints it: without the title brackets and without blanks.
Text WithoutBracketsAndBlanks(const Text& name) {
  const Text openTitle = ProgramText("《");
  const Text closeTitle = ProgramText("》");
  return TextRemoveSpaces(
      ReplaceSeveral(name, std::nullopt, 1, false, openTitle, "", closeTitle, ""));
}

// The content of the page's first element named tag (its attributes aside), without the tags
// inside it; empty when there is none.
Text ElementText(const Text& page, std::string_view tag) {
  // From the name to the closing tag: the attributes, then ">", then the content.
  const Text element =
      TextBetween(page, TextConcat({"<", tag}), TextConcat({"</", tag, ">"}), 1, true);
  const int contentStart = TextFind(element, ">");
  if (contentStart < 0) return {};
  RegexObject tags;
  tags.Search("<[^>]*>", TextMiddle(element, contentStart + 1, TextLength(element)));
  return tags.ReplaceMatches("");
}

}  // namespace

std::vector<AlbumListing> AlbumsOnSearchPages(const Text& titlesPage, const Text& publishersPage) {
  TextArray titleBlocks;
  TextArray publisherBlocks;
  TextBetweenAll(titlesPage, "<div class=\"info title\">", "</div>", titleBlocks);
  TextBetweenAll(publishersPage, "<div class=\"info last\">", "</div>", publisherBlocks);
  const int n = ArrayElementCount(titleBlocks);
  if (n != ArrayElementCount(publisherBlocks)) return {};
  std::vector<AlbumListing> albums;
  for (int i = 1; i <= n; ++i) {
    const Text& titleBlock = titleBlocks.At(i);
    albums.push_back({WithoutBracketsAndBlanks(TextBetween(titleBlock, "hashlink>", "</a>", 1)),
                      TextRemoveSpaces(TextBetween(titleBlock, "<a href=\"", "\" hashlink>")),
                      TextRemoveSpaces(TextBetween(publisherBlocks.At(i), "hashlink>", "<i"))});
  }
  return albums;
}

Text AlbumNameOnPage(const Text& albumPage) {
  for (const std::string_view tag : {"h1", "title"}) {
    Text name = ReplaceSeveral(ElementText(albumPage, tag), std::nullopt, 1, false, "\r", "", "\n",
                               "", "\t", "");
    name = WithoutBracketsAndBlanks(name);
    if (!name.empty()) return name;
  }
  return {};
}

}  // namespace quellora
