// The album playlists of --playlist: an extended M3U file (UTF-8, ".m3u8") per album folder,
// listing the run's tracks whose files are there after it (saved now or skipped because they
// were saved before) in album order, each path relative to the playlist.
//
// The playlist is "<album>.m3u8" (the album title made a safe name) in the album folder the
// output template gives (OutputTemplate::AlbumFolder). It is written whole at the end of the
// run through a pending file that then takes its name, so a reader never sees half of it; a
// playlist with no track to list is not written.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quellora {

/// One track of a playlist.
struct PlaylistEntry {
  /// The playlist the track belongs in (absolute).
  std::filesystem::path playlist;
  /// The track's file (absolute).
  std::filesystem::path file;
  /// The title shown (UTF-8); the file's name without extension when empty.
  std::string title;
};

/// The playlist file of an album: folder / "<safe album title>.m3u8".
std::filesystem::path PlaylistFile(const std::filesystem::path& albumFolder,
                                   const std::string& utf8Album);

/// The text of a playlist in folder holding entries in order: "#EXTM3U", then per entry
/// "#EXTINF:-1,<title>" (control characters shown as U+FFFD, so a title stays one line) and the
/// file's path relative to folder with "/" ("./" before a path that starts with "#", which would
/// read as a comment); "\n" ends each line.
std::string PlaylistText(const std::filesystem::path& folder,
                         const std::vector<PlaylistEntry>& entries);

/// Writes every playlist the entries name (in the order of their first entry), each with its
/// entries in order; makes its folder when missing. Returns one message per playlist that could
/// not be written ("cannot write the playlist \"...\": no space left on device").
std::vector<std::string> WritePlaylists(const std::vector<PlaylistEntry>& entries);

}  // namespace quellora
