// The album engine as values, apart from the console: what a search page lists and which tracks
// an album has. The download of the tracks is engine/download_run.h. The dialogue's steps are
// thin adapters that fetch, call these and print.
//
// Errors: the engine adds no error shape of its own. A page read (engine/page_source.h,
// engine/page_reader.h) is its body and the http module's Outcome (http/outcome.h), a track's
// result (engine/track_fetch.h) carries one, and a collection of the track list names each page
// that failed with its outcome's reason.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/page_reader.h"
#include "runtime/text.h"

namespace quellora {

/// One album of a search result, each text in the program's code page with its blanks removed.
struct AlbumListing {
  Text name;
  /// The album's address below the service origin ("/u1/album/7").
  Text link;
  Text publisher;
};

/// The albums of a search result: names and links cut from titlesPage, publishers from
/// publishersPage (two answers to the same search address). Empty when nothing is listed, or when
/// the two pages list different numbers of albums.
std::vector<AlbumListing> AlbumsOnSearchPages(const Text& titlesPage, const Text& publishersPage);

/// The track list of an album as collected.
struct TrackCollection {
  /// The ids of the album's tracks, in page order (an anchor that links elsewhere gives an
  /// empty id).
  std::vector<Text> ids;
  /// One line per page that could not be read: "album page: HTTP 503", "track list page 3:
  /// ...". The pages after a failed one are still read, as they would be after an empty one.
  std::vector<std::string> failures;
  /// The album's name as its album page heads it (AlbumNameOnPage); empty when it names none.
  Text name;
};

/// The album's name on its album page: the text of its first <h1> element, else of its <title>,
/// without the tags inside it, then, as a listed name, without "《", "》", blanks and line breaks.
/// Empty when the page has neither element or it holds nothing else.
Text AlbumNameOnPage(const Text& albumPage);

/// Told the ids each page of a track list added, page after page in order, as the collection
/// goes; together they are the collection's ids.
using PageIdsFound = std::function<void(const std::vector<Text>& ids)>;

/// The album page at origin + link, then each page of its track list with "?page=N", all
/// fetched with fetch. With width 1 the pages are fetched one after the other; with a larger width
/// up to width pages of the list are on their way at once (fetch is then called from several
/// threads), pages past the end of the list may be asked for, and the result is still the one of
/// the one-after-the-other collection. found, when set, hears each page's ids once they are in
/// order (on the calling thread), before the later pages have arrived. Stops early once
/// Interrupted().
TrackCollection AlbumTrackIds(const Text& origin, const Text& link, const PageFetcher& fetch,
                              int width = 1, const PageIdsFound& found = {});

}  // namespace quellora
