// What a test sees in an MP3 file, read with TagLib: the ID3v2 tags at its start, the fields of
// the first one, and whether an MPEG frame starts right after them.
#pragma once

#include <filesystem>
#include <string>

namespace quellora::testing {

struct Mp3Facts {
  /// ID3v2 tags one right after another at the start of the bytes (a duplicated tag counts 2).
  int leadingTags = 0;
  /// The major version of the first tag (4 for ID3v2.4); 0 without a tag.
  unsigned tagVersion = 0;
  /// Where the bytes after the leading tags start.
  std::size_t audioAt = 0;
  /// An MPEG frame sync (11 set bits) is at audioAt.
  bool frameSyncAtAudio = false;
  /// TagLib's own search for the first frame (-1: none); equals audioAt in a valid file.
  long firstFrame = -1;
  /// The first tag's fields, UTF-8; track is the TRCK frame's text ("3/25").
  std::string title, album, artist, comment, track, genre;
  /// Text frames of each id the tag holds, e.g. 1 "TIT2" frame.
  int titleFrames = 0;
};

/// count silent MPEG-1 Layer III frames (417 bytes each) whose ancillary data is fill.
std::string Mp3Frames(int count, char fill);

/// A server's own ID3v2.3 tag (rendered by TagLib) with this title, genre and comment.
std::string ServerTag(const std::string& title, const std::string& genre,
                      const std::string& comment);

/// The facts of an MP3 file's bytes.
Mp3Facts ReadMp3(const std::string& bytes);
/// The facts of the MP3 file at path (an unreadable file reads as no bytes).
Mp3Facts ReadMp3File(const std::filesystem::path& path);

}  // namespace quellora::testing
