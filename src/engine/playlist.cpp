/*
 * Writes M3U8 playlists for the entries given. Entries are grouped by playlist path, in order of
 * first appearance. Each group is written as one text, with an #EXTINF line and a path relative to
 * the playlist's folder for each entry. The text goes to a pending file beside the playlist and is
 * then committed under the playlist's name. One message comes back for each playlist that could
 * not be written.
 */
#include "playlist.h"

#include <system_error>

#include "runtime/file_error.h"
#include "runtime/path_text.h"
#include "runtime/pending_file.h"
#include "safe_name.h"

namespace quellora {
namespace {

constexpr std::string_view kPlaylistExtension = ".m3u8";

// text with each control byte as U+FFFD: a title stays on its one line.
std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      line += "\xEF\xBF\xBD";
    } else {
      line += c;
    }
  }
  return line;
}

std::string WriteOne(const std::filesystem::path& playlist,
                     const std::vector<PlaylistEntry>& entries) {
  // The error is dropped here; the message returned comes from the pending file.
  std::error_code ignored;
  std::filesystem::create_directories(playlist.parent_path(), ignored);
  const std::string text = PlaylistText(playlist.parent_path(), entries);
  PendingFile pending = PendingFile::Beside(playlist);
  // The steps stop at the first that fails, and pending.error() gives the reason.
  if (pending.ok() && pending.Write(text.data(), text.size()) && pending.CommitAs(playlist)) {
    return {};
  }
  return "cannot write the playlist \"" + PathToUtf8(playlist) +
         "\": " + FileErrorReason(pending.error(), "cannot write file");
}

}  // namespace

std::filesystem::path PlaylistFile(const std::filesystem::path& albumFolder,
                                   const std::string& utf8Album) {
  // The album name is given kMaxNameBytes less the extension's size, which leaves room for
  // ".m3u8".
  return albumFolder /
         PathFromUtf8(SafeName(utf8Album, "", kMaxNameBytes - kPlaylistExtension.size()) +
                      std::string(kPlaylistExtension));
}

std::string PlaylistText(const std::filesystem::path& folder,
                         const std::vector<PlaylistEntry>& entries) {
  std::string text = "#EXTM3U\n";
  for (const PlaylistEntry& entry : entries) {
    // An entry without a title is listed under its file's stem.
    const std::string title = entry.title.empty() ? PathToUtf8(entry.file.stem()) : entry.title;
    std::string path = GenericPathToUtf8(entry.file.lexically_relative(folder));
    // In M3U a line starting with "#" is a directive or comment, so such a path is written as
    // "./#...".
    if (path.starts_with("#")) path.insert(0, "./");
    text += "#EXTINF:-1," + OneLine(title) + "\n" + path + "\n";
  }
  return text;
}

std::vector<std::string> WritePlaylists(const std::vector<PlaylistEntry>& entries) {
  std::vector<std::filesystem::path> playlists;
  // A linear search keeps each playlist once, in order of first appearance.
  for (const PlaylistEntry& entry : entries) {
    bool known = false;
    for (const auto& playlist : playlists) known = known || playlist == entry.playlist;
    if (!known) playlists.push_back(entry.playlist);
  }
  std::vector<std::string> failures;
  for (const auto& playlist : playlists) {
    std::vector<PlaylistEntry> listed;
    for (const PlaylistEntry& entry : entries) {
      if (entry.playlist == playlist) listed.push_back(entry);
    }
    std::string failure = WriteOne(playlist, listed);
    if (!failure.empty()) failures.push_back(std::move(failure));
  }
  return failures;
}

}  // namespace quellora
