// The audio file of one track, made on the fly: an ID3v2.4 tag that names the track (its title,
// and "track <id>" as its comment), then silent MP3 frames that carry the track id in their
// ancillary data (mp3.h), the whole exactly the configured size. So every track's file differs
// from every other's while each is a valid MP3 (the first frame sync right after the tag). A size
// too small for the tag and a frame header gets the frames alone, still stamped with the id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mp3.h"

namespace quellora::demo {

class TrackAudio {
 public:
  /// title in UTF-8; size: the file's length in bytes.
  TrackAudio(std::string_view id, std::string_view title, std::uint64_t size);

  /// Fills out[0..length) with the file's bytes at [offset, offset + length); the range must lie
  /// within the file.
  void Fill(std::uint64_t offset, char* out, std::size_t length) const;

  /// The tag's length in bytes: where the first frame starts (0 without a tag).
  std::size_t TagBytes() const { return tag_.size(); }

 private:
  std::string tag_;
  Mp3Frame frame_;
};

}  // namespace quellora::demo
