// The ID3v2.4 tag a saved track gets with --tags: its title, album, position in the album as
// "n/count" and the album's publisher as its artist, written into the track's pending file before
// it takes its final name (engine/track_fetch.h), so a tag that cannot be written never leaves a
// half-written file under that name. TagLib does the writing; this file is the only one that
// knows it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quellora {

/// A track's fields as they go into its tag, UTF-8. An empty text leaves that field as the
/// file has it; a number of 0 or less leaves the track number alone, a count of 0 or less
/// writes the number alone.
struct TrackTags {
  std::string title;
  std::string album;
  std::string artist;
  int number = 0;
  int count = 0;
};

/// Writes tags into the MPEG audio file at file: into its ID3v2 tag, made when it has none, each
/// field replacing the frames of its kind (other frames stay; other kinds of tag, ID3v1 or APE,
/// are left as they are), saved as one ID3v2.4 tag with UTF-8 texts. Nothing when it worked,
/// else the reason the track fails with: a file that cannot be opened, one in which no MPEG
/// frame is found (TagLib would put a tag in front of any bytes, a page or an empty file as
/// well), or a write that failed (the file may then be changed part-way). Thread-safe for
/// distinct files.
std::optional<std::string> WriteTrackTags(const std::filesystem::path& file, const TrackTags& tags);

}  // namespace quellora
