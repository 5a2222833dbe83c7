// The track ids of an album: its pages, read for their paging bar and track anchors.
#include "track_collection.h"

#include <algorithm>
#include <string>

#include "engine/album_core.h"
#include "page_window.h"
#include "runtime/interrupt.h"
#include "runtime/markers.h"
#include "script/regex_object.h"

namespace quellora {
namespace {

Text PagingBar(const Text& albumPage) {
  return TextBetween(albumPage, "<div class=\"pagingBar_wrapper\"", "</div>");
}

// The page number written in digits, kMaxAlbumPages + 1 for any larger number (however many
// digits it has).
int PageNumber(std::string_view digits) {
  const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
  digits.remove_prefix(first);
  int number = 0;
  for (const char digit : digits) {
    number = number * 10 + (digit - '0');
    if (number > kMaxAlbumPages) return kMaxAlbumPages + 1;
  }
  return number;
}

}  // namespace

int CountAlbumPages(const Text& albumPage) {
  RegexObject regex;
  regex.Search("data-page='(\\d)'", PagingBar(albumPage));
  const int matches = regex.MatchCount();
  return TextToInt(matches == 0 ? Text("1") : ToText(matches));
}

int HighestPageNumber(const Text& albumPage) {
  RegexObject regex;
  regex.Search("data-page='([0-9]+)'", PagingBar(albumPage));
  int highest = 0;
  for (int n = 1; n <= regex.MatchCount(); ++n) {
    highest = std::max(highest, PageNumber(regex.SubMatchText(n, 1)));
  }
  return highest;
}

Text LinkOwner(const Text& albumLink) {
  return TextBetween(albumLink, "/", "/", 1);
}

void AppendTrackIds(const Text& page, const Text& owner, TextArray& ids) {
  TextArray blocks;
  TextBetweenAll(page, "<a class=\"title\"", ">", blocks);
  const Text marker = TextConcat({"href=\"/", owner, "/sound/"});
  for (const Text& block : blocks.Elements()) ids.Append(TextBetween(block, marker, "\""));
}

TrackCollection AlbumTrackIds(const Text& origin, const Text& link, const PageFetcher& fetch,
                              int width, const PageIdsFound& found) {
  TrackCollection collection;
  const Text owner = LinkOwner(link);
  // The first answer only tells the page count; page 1 is requested again below.
  const PageRead firstPage = fetch(TextConcat({origin, link}));
  if (!firstPage.ok() && !Interrupted()) {
    collection.failures.push_back("album page: " + firstPage.outcome.reason);
  }
  collection.name = AlbumNameOnPage(firstPage.body);
  // The pages the bar's attributes count are all read; a higher page number in the bar (one of
  // two or more digits) says more pages may follow, and those are read while each still adds a
  // track anchor.
  const int counted = std::min(CountAlbumPages(firstPage.body), kMaxAlbumPages);
  const int pages = std::max(counted, std::min(HighestPageNumber(firstPage.body), kMaxAlbumPages));
  // With a width above 1 the pages are asked for ahead, those past the counted ones too (most
  // albums have every page the bar names); the answers are still used in page order, and those
  // after the page that ends the list are dropped.
  PageWindow window(
      fetch,
      [&](int p) {
        return TextConcat({origin, link, "?page=", ToText(p)});
      },
      pages, width);
  TextArray ids;
  for (int p = 1; p <= pages && !Interrupted(); ++p) {
    const PageRead page = window.Next();
    // A page past the counted ones that is not there ends the list: the bar only said more
    // pages might follow.
    if (p > counted && page.outcome.FailedStatus() == 404) break;
    if (!page.ok() && !Interrupted()) {
      collection.failures.push_back("track list page " + std::to_string(p) + ": " +
                                    page.outcome.reason);
    }
    TextArray pageIds;
    AppendTrackIds(page.body, owner, pageIds);
    for (const Text& id : pageIds.Elements()) ids.Append(id);
    if (found && ArrayElementCount(pageIds) > 0) found(pageIds.Elements());
    if (p > counted && ArrayElementCount(pageIds) == 0) break;
  }
  collection.ids = ids.Elements();
  return collection;
}

}  // namespace quellora
